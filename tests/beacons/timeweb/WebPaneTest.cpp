#include "WebPane.h"
#include "SettingsStore.h"
#include "UserInput.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace beacons;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

namespace {

// What the engine's view shows; empty before it exists.
QUrl shownUrl(const WebPane& pane) {
    return pane.webBeacons ? pane.webBeacons->property("url").toUrl() : QUrl();
}
QString shownTitle(const WebPane& pane) {
    return pane.webBeacons ? pane.webBeacons->property("title").toString() : QString();
}
int engineViews(const WebPane& pane) {
    int views = 0;
    for (const QWidget* child : pane.findChildren<QWidget*>())
        views += child->inherits("QWebEngineView") ? 1 : 0;
    return views;
}

void writePage(const QDir& dir, const QString& name, const QString& body) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>")
                .arg(QFileInfo(name).baseName(), body)
                .toUtf8());
}

// A working folder with a few help pages and a browser pane on it, shown, with its
// browser engine started.
class WebPaneTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QDir d(dir_.path());
        writePage(d, "Welcome.htm", "Start <a href=\"ScanningTabHelp.htm\">scanning</a>");
        writePage(d, "ScanningTabHelp.htm", "Scanning help");
        writePage(d, "Framed.htm", "Outer <iframe src=\"Inner.htm\"></iframe>");
        writePage(d, "Inner.htm", "Inner");
        pane_ =
            std::make_unique<WebPane>(nullptr, dir_.path(), QStringLiteral(BEACONS_BROWSER_MODULE));
        if (showAtSetUp_) {
            pane_->show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return pane_->hasBrowser(); }, 10000));
        }
    }

    QUrl page(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }

    // Runs `action` and waits (at most 20 s) for the page load it starts to finish.
    bool loads(const std::function<void()>& action) {
        QSignalSpy finished(pane_.get(), &WebPane::loadFinished);
        action();
        return QTest::qWaitFor([&] { return finished.count() > 0; }, 20000);
    }

    QStringList listed() const {
        QStringList items;
        for (int i = 0; i < pane_->cmbWebAddresses->count(); ++i)
            items << pane_->cmbWebAddresses->itemText(i);
        return items;
    }

    // Into the address box from the keyboard: a click in it, the text typed, Enter.
    void typeAndEnter(const QString& text) {
        timeweb::focusLikeAUser(pane_.get(), pane_->cmbWebAddresses, false);
        timeweb::retypeInFocus(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    QTemporaryDir dir_;
    std::unique_ptr<WebPane> pane_;
    bool showAtSetUp_ = true;
};

// The same folder and pane, not shown yet.
class UnshownWebPaneTest : public WebPaneTest {
protected:
    UnshownWebPaneTest() { showAtSetUp_ = false; }
};

} // namespace

TEST_F(WebPaneTest, StartUpListsFixedEntriesThenStartPage) {
    MemorySettingsStore store;
    const auto fixed = fixedWebAddresses(store);
    EXPECT_EQ(pane_->lblWebStatusInformation->text(), "Web Status");
    // Asked for with a small w; the file on disk has a capital W.
    ASSERT_TRUE(loads([&] { pane_->startUp(store); }));
    const QString start = page("Welcome.htm").toString();
    const QStringList expected{fixed[0], fixed[1], fixed[2], start};
    EXPECT_EQ(pane_->history().entries(), expected);
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(pane_->cmbWebAddresses->currentText(), start);
    EXPECT_EQ(shownTitle(*pane_), "Welcome");
    EXPECT_EQ(pane_->lblWebStatusInformation->text(), "Done");
    EXPECT_EQ(pane_->cmdWebDirection[2], nullptr);
}

TEST_F(WebPaneTest, HelpPagesAreFoundWhateverTheLetterCase) {
    EXPECT_EQ(pane_->helpPageUrl(".\\SCANNINGTABHELP.HTM"), page("ScanningTabHelp.htm"));
    EXPECT_EQ(pane_->helpPageUrl("./welcome.htm"), page("Welcome.htm"));
    // Only pages of the working folder: a path in the name is dropped.
    EXPECT_EQ(pane_->helpPageUrl("../elsewhere/Inner.htm"), page("Inner.htm"));
    // A missing page is still shown, by the browser's own error page.
    EXPECT_EQ(pane_->helpPageUrl("Missing.htm"), page("Missing.htm"));
    ASSERT_TRUE(loads([&] { pane_->showHelpPage("scanningtabhelp.HTM"); }));
    EXPECT_EQ(shownTitle(*pane_), "ScanningTabHelp");
}

TEST_F(WebPaneTest, FramesAreRecordedLikePages) {
    ASSERT_TRUE(loads([&] { pane_->showHelpPage("Framed.htm"); }));
    const QString inner = page("Inner.htm").toString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane_->history().entries().size() == 2; }, 10000));
    EXPECT_EQ(pane_->history().entries(), (QStringList{page("Framed.htm").toString(), inner}));
    EXPECT_EQ(pane_->cmbWebAddresses->currentText(), inner);
}

TEST_F(WebPaneTest, EnterNavigatesAndRecordsOnceWithExactCase) {
    QStringList navigations;
    QObject::connect(pane_.get(), &WebPane::navigationAnnounced, pane_.get(),
                     [&](const QUrl& url, bool mainFrame) {
                         if (mainFrame)
                             navigations << url.toString();
                     });
    const QString scanning = page("ScanningTabHelp.htm").toString();
    ASSERT_TRUE(loads([&] { typeAndEnter(scanning); }));
    EXPECT_EQ(shownTitle(*pane_), "ScanningTabHelp");
    EXPECT_EQ(listed(), QStringList{scanning});

    ASSERT_TRUE(loads([&] { typeAndEnter(scanning); }));
    EXPECT_EQ(listed(), QStringList{scanning});
    // One Enter, one navigation.
    QTest::qWait(200);
    EXPECT_EQ(navigations, (QStringList{scanning, scanning}));

    // The same address in other letters is another entry (and here another file).
    const QString shouted = page("SCANNINGTABHELP.HTM").toString();
    ASSERT_TRUE(loads([&] { typeAndEnter(shouted); }));
    EXPECT_EQ(listed(), (QStringList{scanning, shouted}));
    EXPECT_EQ(pane_->cmbWebAddresses->currentText(), shouted);

    // Picking an entry of the list goes there.
    ASSERT_TRUE(loads([&] { emit pane_->cmbWebAddresses->activated(0); }));
    EXPECT_EQ(shownUrl(*pane_).toString(), scanning);
}

TEST_F(WebPaneTest, BackOnFirstPageDoesNothingThenBackAndForwardWork) {
    ASSERT_TRUE(loads([&] { pane_->showHelpPage("Welcome.htm"); }));
    pane_->cmdWebDirection[0]->click();
    pane_->cmdWebDirection[3]->click();
    QTest::qWait(300);
    EXPECT_EQ(shownUrl(*pane_), page("Welcome.htm"));

    ASSERT_TRUE(loads([&] { pane_->showHelpPage("ScanningTabHelp.htm"); }));
    ASSERT_TRUE(loads([&] { pane_->cmdWebDirection[0]->click(); }));
    EXPECT_EQ(shownUrl(*pane_), page("Welcome.htm"));
    ASSERT_TRUE(loads([&] { pane_->cmdWebDirection[1]->click(); }));
    EXPECT_EQ(shownUrl(*pane_), page("ScanningTabHelp.htm"));
}

TEST_F(UnshownWebPaneTest, EngineStartsOnFirstShowingWithThePagesAskedForBefore) {
    MemorySettingsStore store;
    const auto fixed = fixedWebAddresses(store);
    pane_->startUp(store);
    // A help page asked for before the pane was ever shown (by a radio dialog's help
    // button, for instance).
    pane_->showHelpPage("ScanningTabHelp.htm");
    pane_->cmdWebDirection[0]->click();
    QTest::qWait(200);
    EXPECT_FALSE(pane_->hasBrowser());
    EXPECT_EQ(engineViews(*pane_), 0);
    EXPECT_EQ(listed(), (QStringList{fixed[0], fixed[1], fixed[2]}));
    EXPECT_EQ(pane_->lblWebStatusInformation->text(), "Web Status");

    QSignalSpy created(pane_.get(), &WebPane::browserCreated);
    pane_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.count() == 1; }, 10000));
    ASSERT_TRUE(pane_->webBeacons->isVisible());
    // Both pages, in the order asked for: the start page, then the help page.
    const QString start = page("Welcome.htm").toString();
    const QString scanning = page("ScanningTabHelp.htm").toString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shownUrl(*pane_).toString() == scanning &&
                   pane_->lblWebStatusInformation->text() == "Done";
        },
        20000))
        << shownUrl(*pane_).toString().toStdString();
    EXPECT_EQ(listed(), (QStringList{fixed[0], fixed[1], fixed[2], start, scanning}));
    EXPECT_EQ(pane_->cmbWebAddresses->currentText(), scanning);
    // The history is the one the engine would have had from the start.
    ASSERT_TRUE(loads([&] { pane_->cmdWebDirection[0]->click(); }));
    EXPECT_EQ(shownUrl(*pane_).toString(), start);
    EXPECT_EQ(shownTitle(*pane_), "Welcome");
    // Nothing before the start page.
    pane_->cmdWebDirection[0]->click();
    QTest::qWait(300);
    EXPECT_EQ(shownUrl(*pane_).toString(), start);
    // Showing again starts nothing new.
    pane_->hide();
    pane_->show();
    QTest::qWait(200);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(engineViews(*pane_), 1);
}

TEST(WebPaneWithoutEngine, AModuleThatCannotBeLoadedIsToldOnTheStatusLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notALibrary(QDir(dir.path()).filePath("libbeacons_browser.so"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a library\n");
    notALibrary.close();
    const struct {
        const char* name;
        QString module;
    } rows[] = {
        {"missing", QDir(dir.path()).filePath("missing/libbeacons_browser.so")},
        {"not a library", notALibrary.fileName()},
        // A library without the entry: the signal library.
        {"no entry", QStringLiteral(BEACONS_OTHER_LIBRARY)},
        {"no view", QStringLiteral(BEACONS_NO_VIEW_MODULE)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WebPane pane(nullptr, dir.path(), row.module);
        MemorySettingsStore store;
        pane.startUp(store);
        QSignalSpy created(&pane, &WebPane::browserCreated);
        pane.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.lblWebStatusInformation->text() != "Web Status"; }, 10000));
        EXPECT_TRUE(
            pane.lblWebStatusInformation->text().startsWith("The browser could not be started: "))
            << pane.lblWebStatusInformation->text().toStdString();
        EXPECT_FALSE(pane.hasBrowser());
        EXPECT_EQ(created.count(), 0);
        // The buttons, the address box and help pages do nothing harmful.
        pane.cmdWebDirection[0]->click();
        pane.cmdWebDirection[3]->click();
        pane.showHelpPage("Welcome.htm");
        pane.navigateTo("https://www.ncdxf.org/");
        QTest::qWait(100);
        EXPECT_FALSE(pane.hasBrowser());
        EXPECT_EQ(engineViews(pane), 0);
    }
}

TEST(HelpPages, ShippedPagesLinkEachOtherAndTheRadioPages) {
    const QDir data(QStringLiteral(BEACONS_DATA_DIR));
    const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)"),
                                  QRegularExpression::CaseInsensitiveOption);
    const QStringList radioPages{"YaesuTabHelp.htm", "IcomTabHelp.htm", "TenTecTabHelp.htm",
                                 "KachinaTabHelp.htm", "HamlibTabHelp.htm"};
    const QStringList pages = QStringList{"Welcome.htm", "ScanningTabHelp.htm"} + radioPages;
    // Every shipped page, the radio pages included, links every other one.
    for (const QString& name : pages) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        QStringList links;
        for (auto it = href.globalMatch(html); it.hasNext();)
            links << it.next().captured(1);
        for (const QString& other : pages) {
            if (other == name)
                continue;
            EXPECT_TRUE(links.contains(other))
                << name.toStdString() << " does not link " << other.toStdString();
        }
        for (const QString& link : links) {
            EXPECT_TRUE(data.exists(link)) << name.toStdString() << " -> " << link.toStdString();
        }
    }
}
