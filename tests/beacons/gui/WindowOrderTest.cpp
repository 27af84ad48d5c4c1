// Which window is in front, on a real X server (Xvfb): the setup dialogs stay in
// front of the main window, and a message box shown while one is in use hands the
// focus back to it when it closes.
#include "../radio/RecordingSerialLink.h"
#include "GuiTestMain.h"
#include "RecordingDoubles.h"

#include "frmBeacons.h"
#include "frmRadioSetup.h"
#include "frmStation.h"
#include "frmTime.h"

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace beacons;
using namespace beacons::test;

namespace {

// Closes every message box that appears, and remembers over which window it stood.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box && box->isVisible() && QApplication::activeWindow() == box) {
                    parents << box->parentWidget();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        timer_.start(100);
    }
    QList<QWidget*> parents;

private:
    QTimer timer_;
};

// Answers every client with three bytes, an invalid reply.
class InvalidReplyServer : public QObject {
public:
    InvalidReplyServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->write("abc");
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

bool inFrontAndActive(QWidget* dialog) {
    return QApplication::activeWindow() == dialog &&
           QApplication::topLevelAt(dialog->frameGeometry().center()) == dialog;
}

} // namespace

TEST(WindowOrder, DialogsStayInFrontAfterAMessageBox) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (xvfb-run)";
    const char* const names[] = {"radio", "station", "time"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QStringList log;
        RecordingStore store(&log);
        SettableClock clock;
        RecordingSerialLink* link = nullptr;
        BeaconsEnvironment env;
        env.store = &store;
        env.clock = &clock;
        env.makeReceiver = recordingReceivers(&log);
        env.browser = false;
        env.makeSerialLink = [&] {
            auto made = std::make_unique<RecordingSerialLink>();
            link = made.get();
            return std::unique_ptr<SerialLink>(std::move(made));
        };
        // Real message boxes: env.messageBox stays empty.
        frmBeacons w(env);
        w.move(0, 0);
        w.show();
        // Without a window manager nothing activates a window that appears.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

        InvalidReplyServer server;
        QWidget* dialog = nullptr;
        if (QString(name) == "radio") {
            w.mnuFileRadioSetup->trigger();
            dialog = w.radioSetup();
        } else if (QString(name) == "station") {
            w.mnuFileStationSetup->trigger();
            dialog = w.stationSetup();
        } else {
            w.mnuFileTimeSetup->trigger();
            frmTime* time = w.findChild<frmTime*>();
            ASSERT_NE(time, nullptr);
            time->exchange().setPort(server.port());
            time->cmbSynchTime->setEditText("127.0.0.1");
            dialog = time;
        }
        // Over the main window from the start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return inFrontAndActive(dialog); }, 2000));
        EXPECT_EQ(dialog->windowHandle()->transientParent(), w.windowHandle());

        BoxCloser closer;
        if (dialog == w.findChild<frmTime*>()) {
            static_cast<frmTime*>(dialog)->cmdSynchTime->click();
        } else if (dialog == w.radioSetup()) {
            // The user's Go on a port that cannot be opened: a box (a failure met
            // under way is told on the status strip instead).
            frmRadioSetup* radio = w.radioSetup();
            link->refusal = QStringLiteral("COM3 (/dev/ttyUSB2): Permission denied");
            radio->lstCOMport->setCurrentRow(3, QItemSelectionModel::ClearAndSelect);
            QTimer::singleShot(0, radio, [radio] { radio->cmdGo->click(); });
        } else {
            // F1 reaches the About box from any of the program's windows.
            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_F1); });
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return closer.parents.size() == 1; }, 5000));
        EXPECT_EQ(closer.parents[0], dialog) << "the box stood over another window";
        EXPECT_TRUE(QTest::qWaitFor([&] { return inFrontAndActive(dialog); }, 2000))
            << "active: "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle()
                                             : QStringLiteral("none"))
                   .toStdString();
    }
}

BEACONS_GUI_TEST_MAIN()
