#include "WebPane.h"

#include "BrowserView.h"
#include "ButtonIcons.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "Widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace beacons {

namespace {

// The module's entry, or null with the reason in `error`. The module stays
// loaded until the program ends: views made by it may live until then.
MakeBrowserView loadBrowserModule(const QString& file, QString& error) {
    QLibrary module(file);
    if (!module.load()) {
        error = module.errorString();
        return nullptr;
    }
    auto entry = reinterpret_cast<MakeBrowserView>(module.resolve(kMakeBrowserViewEntry));
    if (!entry)
        error = module.errorString();
    return entry;
}

} // namespace

WebPane::WebPane(QWidget* parent, const QString& workingFolder, const QString& browserModule)
    : QGroupBox(tr("Web"), parent), workingFolder_(workingFolder), browserModule_(browserModule) {
    setFixedSize(px(9015), px(7815));
    setFont(designFont());

    const struct {
        int index;
        int left;
        ButtonPicture picture;
        const char* name;
    } buttons[] = {
        {0, 120, ButtonPicture::Back, QT_TR_NOOP("Back")},
        {1, 840, ButtonPicture::Forward, QT_TR_NOOP("Forward")},
        {3, 8280, ButtonPicture::Stop, QT_TR_NOOP("Stop")},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(this);
        button->setGeometry(twipsRect(b.left, 240, 615, 375));
        button->setIcon(buttonIcon(b.picture));
        button->setAccessibleName(tr(b.name));
        const int index = b.index;
        connect(button, &QToolButton::clicked, this,
                [this, index] { cmdWebDirection_Click(index); });
        cmdWebDirection[b.index] = button;
    }

    cmbWebAddresses = new QComboBox(this);
    cmbWebAddresses->setGeometry(twipsRect(1680, 240, 6375, 315));
    cmbWebAddresses->setEditable(true);
    // The list is kept by AddressHistory alone: the box never adds, sorts or merges
    // entries itself, and completion must not change the letter case of typed text.
    cmbWebAddresses->setInsertPolicy(QComboBox::NoInsert);
    cmbWebAddresses->setDuplicatesEnabled(true);
    cmbWebAddresses->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // Enter is taken here, once: a key typed by the user arrives at the combo box,
    // which hands it to its line edit past any filter there; a key sent to the line
    // edit itself arrives there.
    cmbWebAddresses->installEventFilter(this);
    cmbWebAddresses->lineEdit()->installEventFilter(this);
    connect(cmbWebAddresses, &QComboBox::activated, this,
            [this](int index) { navigateTo(cmbWebAddresses->itemText(index)); });

    // An empty page until the engine has started.
    placeholder_ = new QWidget(this);
    placeholder_->setGeometry(twipsRect(120, 720, 8775, 6615));
    placeholder_->setBackgroundRole(QPalette::Base);
    placeholder_->setAutoFillBackground(true);
    placeholder_->installEventFilter(this);

    lblWebStatusInformation = new QLabel(tr("Web Status"), this);
    lblWebStatusInformation->setGeometry(twipsRect(120, 7440, 8775, 255));
}

void WebPane::createBrowser() {
    if (webBeacons || browserFailed_)
        return;
    QString error;
    const MakeBrowserView make = loadBrowserModule(browserModule_, error);
    if (!make) {
        browserFailed_ = true;
        setStatus(tr("The browser could not be started: %1").arg(error));
        return;
    }
    // The view calls back on this thread only, while it lives: it is this pane's
    // child, so `this` outlives it.
    BrowserEvents events;
    events.navigation = [this](const QUrl& url, bool isMainFrame) {
        recordNavigation(url);
        emit navigationAnnounced(url, isMainFrame);
    };
    events.loadStarted = [this] {
        loadStatus_ = tr("Opening page...");
        setStatus(loadStatus_);
    };
    events.loadProgress = [this](int percent) {
        if (percent > 0 && percent < 100) {
            loadStatus_ = tr("Opening page... %1%").arg(percent);
            setStatus(loadStatus_);
        }
    };
    events.loadFinished = [this](bool ok) {
        loadStatus_ = ok ? tr("Done") : tr("The page could not be opened");
        setStatus(loadStatus_);
        emit loadFinished(ok);
        loadNextWaiting();
    };
    events.linkHovered = [this](const QString& url) {
        setStatus(url.isEmpty() ? loadStatus_ : url);
    };
    view_ = make(this, events);
    if (!view_) {
        browserFailed_ = true;
        setStatus(tr("The browser could not be started: its module made no view"));
        return;
    }
    webBeacons = view_->widget();
    webBeacons->setGeometry(placeholder_->geometry());
    // In the place the view has in the layout: after the address box.
    setTabOrder(cmbWebAddresses, webBeacons);

    placeholder_->hide();
    webBeacons->show();
    emit browserCreated();
    loadNextWaiting();
}

void WebPane::load(const QUrl& url) {
    if (!webBeacons || replaying_) {
        waiting_.append(url);
        return;
    }
    view_->load(url);
}

void WebPane::loadNextWaiting() {
    replaying_ = !waiting_.isEmpty();
    if (replaying_)
        view_->load(waiting_.takeFirst());
}

void WebPane::startUp(const SettingsStore& store) {
    const auto fixed = fixedWebAddresses(store);
    for (const QString& address : fixed) {
        history_.addEntry(address);
        showAddressList();
    }
    showHelpPage(QStringLiteral("welcome.htm"));
}

QUrl WebPane::helpPageUrl(const QString& name) const {
    QString fileName = name;
    fileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only a page of the working folder, whatever path the name carries.
    fileName = fileName.section(QLatin1Char('/'), -1);
    const QStringList files = workingFolder_.entryList(QDir::Files | QDir::Readable);
    if (!files.contains(fileName, Qt::CaseSensitive)) {
        for (const QString& file : files) {
            if (file.compare(fileName, Qt::CaseInsensitive) == 0) {
                fileName = file;
                break;
            }
        }
    }
    return QUrl::fromLocalFile(workingFolder_.absoluteFilePath(fileName));
}

void WebPane::showHelpPage(const QString& name) {
    load(helpPageUrl(name));
}

void WebPane::navigateTo(const QString& address) {
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(text, workingFolder_.absolutePath());
    if (url.isValid())
        load(url);
}

void WebPane::cmdWebDirection_Click(int index) {
    // Back with no earlier page, forward with no later one and stop with nothing
    // loading do nothing.
    if (!view_)
        return;
    switch (index) {
    case 0:
        view_->back();
        break;
    case 1:
        view_->forward();
        break;
    case 3:
        view_->stop();
        break;
    default:
        break;
    }
}

bool WebPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == placeholder_ && event->type() == QEvent::Paint && !creationAsked_) {
        // Well after this painting has reached the screen: the engine takes a
        // few hundred milliseconds of the user-interface thread, which the
        // window's first spectrum (a quarter of a second of audio after start)
        // should not wait for.
        creationAsked_ = true;
        QTimer::singleShot(kCreateAfterPaintMs, this, &WebPane::createBrowser);
    }
    if ((watched == cmbWebAddresses || watched == cmbWebAddresses->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Handled here, so the box's own Enter handling cannot replace the text by a
            // list entry that differs only in letter case.
            navigateTo(cmbWebAddresses->currentText());
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void WebPane::recordNavigation(const QUrl& url) {
    history_.record(url.toString());
    showAddressList();
}

void WebPane::showAddressList() {
    const QSignalBlocker block(cmbWebAddresses);
    cmbWebAddresses->clear();
    cmbWebAddresses->addItems(history_.entries());
    cmbWebAddresses->setCurrentIndex(-1);
    cmbWebAddresses->setEditText(history_.current());
}

void WebPane::setStatus(const QString& text) {
    lblWebStatusInformation->setText(text);
}

QString aboutText() {
    return QStringLiteral("Beacons - V1.0 - 010701");
}

QString aboutTitle() {
    return QObject::tr("With thanks to the NCDXF and IARU beacon keepers, and to the Qt and "
                       "FFTW authors");
}

} // namespace beacons
