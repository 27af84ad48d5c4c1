// The export dialog driven as a user drives it: keys to the focused control,
// clicks on buttons; the file it writes is the export function's.

#include "ExportHistoryDialog.h"
#include "HistoryCsv.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace beacons;
using namespace beacons::test;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 4, 30), Qt::UTC);

class ExportHistoryDialogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettableClock clock{kNow.toLocalTime()};
    QString db() const { return dir.filePath(QStringLiteral("history.sqlite")); }
    QString csv() const { return dir.filePath(QStringLiteral("export.csv")); }

    void SetUp() override {
        SqliteHistoryStore store(db());
        std::vector<SlotReport> reports;
        // Two hours of 14 MHz, and the simulated receiver for the last of them.
        for (int64_t t = utc("2026-12-16T10:00:00Z"); t < utc("2026-12-16T12:00:00Z"); t += 10) {
            reports.push_back(heardReport(t, 0, beaconAt(t, 0), int(t / 10 % 5) - 1, 4.0));
            if (t >= utc("2026-12-16T11:00:00Z"))
                reports.push_back(
                    heardReport(t, 0, beaconAt(t, 0), 3, 20.0, ReportSource::Simulated));
        }
        ASSERT_TRUE(store.addAll(reports).ok());
    }

    // Clicks into a field and replaces its text by typing, as a user does.
    static void typeInto(QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, field);
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(focused, Qt::Key_Delete);
        QTest::keyClicks(focused, text);
    }

    static bool exportAndWait(ExportHistoryDialog& dialog) {
        QSignalSpy finished(&dialog, &ExportHistoryDialog::finished);
        QTest::mouseClick(dialog.cmdExport, Qt::LeftButton);
        if (finished.isEmpty() && !finished.wait(20000))
            return false;
        return finished.at(0).at(0).toBool();
    }
};

} // namespace

TEST_F(ExportHistoryDialogTest, PresetsFillTheRangeAndTypingMakesItChosenTimes) {
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.cmbRange->currentIndex(), ExportHistoryDialog::Last24Hours);
    EXPECT_EQ(dialog.txtFrom->text(), QStringLiteral("2026-12-15T12:04:30Z"));
    EXPECT_TRUE(dialog.txtTo->text().isEmpty());

    // The arrow key on the focused range box moves to the next preset.
    dialog.cmbRange->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(dialog.cmbRange->currentIndex(), ExportHistoryDialog::Last7Days);
    EXPECT_EQ(dialog.txtFrom->text(), QStringLiteral("2026-12-09T12:04:30Z"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(dialog.cmbRange->currentIndex(), ExportHistoryDialog::Everything);
    EXPECT_TRUE(dialog.txtFrom->text().isEmpty());
    EXPECT_TRUE(dialog.txtTo->text().isEmpty());

    typeInto(dialog.txtTo, QStringLiteral("2026-12-16"));
    EXPECT_EQ(dialog.cmbRange->currentIndex(), ExportHistoryDialog::ChosenTimes);
}

// Each caption shows its key underlined, not an ampersand, and Alt with that key takes the
// keyboard to the caption's field.
TEST_F(ExportHistoryDialogTest, EveryCaptionsKeyTakesTheKeyboardToItsField) {
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    int captions = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        const QString text = label->text();
        const int amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0)
            continue;
        ++captions;
        SCOPED_TRACE(text.toStdString());
        ASSERT_NE(label->buddy(), nullptr) << "the ampersand would be shown as it stands";
        dialog.cmdClose->setFocus();
        const auto key = Qt::Key(Qt::Key_A + (text.at(amp + 1).toUpper().unicode() - 'A'));
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), label->buddy());
    }
    EXPECT_EQ(captions, 4); // range, from, to, file
}

TEST_F(ExportHistoryDialogTest, WritesTheChosenRangeAsTheExportFunctionDoes) {
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeInto(dialog.txtFrom, QStringLiteral("2026-12-16T10:30Z"));
    typeInto(dialog.txtTo, QStringLiteral("2026-12-16 11:30:00z"));
    typeInto(dialog.txtFile, csv());
    ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
    EXPECT_EQ(dialog.lblResult->text(), QStringLiteral("Wrote 360 reports to %1.").arg(csv()));
    EXPECT_FALSE(dialog.isExporting());
    EXPECT_TRUE(dialog.cmdExport->isEnabled());

    const QString expected = dir.filePath(QStringLiteral("expected.csv"));
    ASSERT_TRUE(exportHistoryCsv(db(), utc("2026-12-16T10:30:00Z"), utc("2026-12-16T11:30:00Z"),
                                 Reception::Received, expected)
                    .ok);
    EXPECT_EQ(readAll(csv()), readAll(expected));
    EXPECT_FALSE(readAll(csv()).contains("simulated"));

    // The simulated receiver's reports instead: the last hour only, and nothing else.
    QTest::mouseClick(dialog.chkSimulated, Qt::LeftButton, {},
                      QPoint(8, dialog.chkSimulated->height() / 2));
    ASSERT_TRUE(dialog.chkSimulated->isChecked());
    ASSERT_TRUE(exportAndWait(dialog));
    EXPECT_EQ(dialog.lblResult->text(), QStringLiteral("Wrote 180 reports to %1.").arg(csv()));
    const QList<QByteArray> lines = readAll(csv()).split('\n');
    ASSERT_EQ(lines.size(), 182); // header, 180 reports, the empty rest after the last LF
    for (int i = 1; i < 181; ++i)
        EXPECT_TRUE(lines[i].contains(",simulated,")) << lines[i].constData();
}

TEST_F(ExportHistoryDialogTest, OtherStationsReportsWhenAskedAndNeverWithTheSimulated) {
    {
        SlotReport other = heardReport(utc("2026-12-16T11:59:50Z"), 0, 1, 0, 2.0);
        other.station = QStringLiteral("K1XYZ");
        SqliteHistoryStore store(db());
        ASSERT_TRUE(store.addNetwork({{other, QStringLiteral("FN42aa")}}).ok());
    }
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeInto(dialog.txtFrom, QStringLiteral("2026-12-16T11:59Z"));
    typeInto(dialog.txtFile, csv());
    ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
    EXPECT_FALSE(readAll(csv()).contains(",K1XYZ,"));
    QTest::mouseClick(dialog.chkNetwork, Qt::LeftButton, {},
                      QPoint(8, dialog.chkNetwork->height() / 2));
    ASSERT_TRUE(dialog.chkNetwork->isChecked());
    ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
    EXPECT_EQ(dialog.lblResult->text(), QStringLiteral("Wrote 7 reports to %1.").arg(csv()));
    EXPECT_TRUE(readAll(csv()).contains("2026-12-16T11:59:50Z,14,VE8AT,soundcard,800.0,20,3.0,2.0,"
                                        ",,,1,0,0,0,100,K1XYZ,,,\n"))
        << readAll(csv()).toStdString();
    // The simulated receiver's reports are never mixed with the network's.
    QTest::mouseClick(dialog.chkSimulated, Qt::LeftButton, {},
                      QPoint(8, dialog.chkSimulated->height() / 2));
    EXPECT_FALSE(dialog.chkNetwork->isEnabled());
    ASSERT_TRUE(exportAndWait(dialog));
    EXPECT_FALSE(readAll(csv()).contains(",K1XYZ,"));
}

// The file offered at first is one a new user can write: in Documents where there is
// one, in the home folder where there is not (a fresh account), and Export writes it.
TEST_F(ExportHistoryDialogTest, OfferedFileIsWrittenWithOrWithoutADocumentsFolder) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });
    for (const bool documents : {false, true}) {
        SCOPED_TRACE(documents ? "with Documents" : "without Documents");
        QTemporaryDir newHome;
        qputenv("HOME", QFile::encodeName(newHome.path()));
        qunsetenv("XDG_CONFIG_HOME");
        if (documents) {
            ASSERT_TRUE(QDir(newHome.path()).mkdir(QStringLiteral("Documents")));
        }
        const QString offered =
            QDir(newHome.path())
                .filePath(documents ? QStringLiteral("Documents/beacons-history.csv")
                                    : QStringLiteral("beacons-history.csv"));

        ExportHistoryDialog dialog(db(), clock);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.txtFile->text(), offered);
        EXPECT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
        EXPECT_TRUE(QFileInfo(offered).size() > 0);
    }
}

TEST_F(ExportHistoryDialogTest, BadInputSaysWhyAndWritesNothing) {
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeInto(dialog.txtFile, csv());
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        const char* says;
        QLineEdit* focus;
    };
    const Row rows[] = {
        {"words_for_a_time", "yesterday", "", "is not a UTC time", dialog.txtFrom},
        {"local_time", "2026-12-16T10:00", "", "end in Z", dialog.txtFrom},
        {"impossible_end", "", "2026-02-30", "no day 30", dialog.txtTo},
        {"end_before_start", "2026-12-16T11:00Z", "2026-12-16T10:00Z", "must be before",
         dialog.txtTo},
        {"empty_range", "2026-12-16T11:00Z", "2026-12-16T11:00Z", "must be before", dialog.txtTo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typeInto(dialog.txtFrom, QString::fromLatin1(row.from));
        typeInto(dialog.txtTo, QString::fromLatin1(row.to));
        EXPECT_FALSE(exportAndWait(dialog));
        EXPECT_TRUE(dialog.lblResult->text().contains(QLatin1String(row.says)))
            << dialog.lblResult->text().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), row.focus);
        EXPECT_FALSE(QFileInfo::exists(csv()));
    }

    // No history yet: said plainly, nothing written, no database made.
    ExportHistoryDialog noHistory(dir.filePath(QStringLiteral("none/history.sqlite")), clock);
    noHistory.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&noHistory));
    typeInto(noHistory.txtFile, csv());
    EXPECT_FALSE(exportAndWait(noHistory));
    EXPECT_TRUE(noHistory.lblResult->text().contains(QLatin1String("no history database")));
    EXPECT_FALSE(QFileInfo::exists(csv()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
}

namespace {

// Answers the next question box as a user does, once it is on the screen:
// yes by clicking its Yes button, no with Escape to its focused button.
void answerNextQuestion(bool yes, QString* asked) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, yes, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        *asked = box->text();
        if (yes) {
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        } else {
            if (QWidget* focused = box->focusWidget())
                QTest::keyClick(focused, Qt::Key_Escape);
        }
        if (box->isVisible()) {
            ADD_FAILURE() << "the question stayed open";
            box->done(QMessageBox::No);
        }
    });
    poll->start();
}

} // namespace

// A file that exists is replaced only when the user says so; the history
// itself never; a device is written where it is, never replaced.
TEST_F(ExportHistoryDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    ExportHistoryDialog dialog(db(), clock);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    {
        QFile precious(csv());
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("the user's own table\n");
    }
    typeInto(dialog.txtFile, csv());

    QString asked;
    answerNextQuestion(false, &asked);
    EXPECT_FALSE(exportAndWait(dialog));
    EXPECT_TRUE(asked.contains(QStringLiteral("%1 already exists").arg(csv())))
        << asked.toStdString();
    EXPECT_EQ(readAll(csv()), QByteArray("the user's own table\n"));
    EXPECT_TRUE(dialog.lblResult->text().contains("Nothing was written"))
        << dialog.lblResult->text().toStdString();

    asked.clear();
    answerNextQuestion(true, &asked);
    ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_TRUE(readAll(csv()).startsWith(historyCsvHeader()));

    // Its own export it replaces without asking again.
    asked.clear();
    ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
    EXPECT_TRUE(asked.isEmpty());

    // The history itself, under another name: refused before any question.
    const QString link = dir.filePath(QStringLiteral("history-link.sqlite"));
    ASSERT_TRUE(QFile::link(db(), link));
    const QByteArray history = readAll(db());
    // The closed question box gave the keyboard back to the dialog.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.txtFile, link);
    EXPECT_FALSE(exportAndWait(dialog));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(dialog.lblResult->text().contains("is the history database itself"))
        << dialog.lblResult->text().toStdString();
    EXPECT_EQ(readAll(db()), history);

    // A device of the test's own (a null device), where the system lets it make one.
    const QString device = dir.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        typeInto(dialog.txtFile, device);
        ASSERT_TRUE(exportAndWait(dialog)) << dialog.lblResult->text().toStdString();
        EXPECT_TRUE(asked.isEmpty());
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device was replaced";
    }
}
