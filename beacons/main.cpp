#include "BatchJobs.h"
#include "CommandLine.h"
#include "DrawingSetup.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "frmBeacons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// How long a later start waits for the running copy to answer (ms).
constexpr int kAskRunningMs = 5000;

// Names shared by both kinds of run: settings, data folders and --version
// depend on them.
void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Beacons"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BEACONS_VERSION));
    // No organisation name: the user's data folder is then ~/.local/share/Beacons.
    // The settings name their file themselves (~/.config/Beacons/Beacons.conf).
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Everything but the window runs here, under a QCoreApplication, and needs no
// display: the version, the help, a refused command line, and any job that
// works without the window.
int runWithoutWindow(int argc, char* argv[], beacons::CommandLine& commandLine,
                     beacons::CommandLineRequest request) {
    QCoreApplication app(argc, argv);
    nameApplication();
    switch (request) {
    case beacons::CommandLineRequest::Version:
        print(stdout, commandLine.versionText());
        return 0;
    case beacons::CommandLineRequest::Help:
        print(stdout, commandLine.helpText());
        return 0;
    case beacons::CommandLineRequest::Analyse:
    case beacons::CommandLineRequest::ExportHistory: {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return request == beacons::CommandLineRequest::Analyse
                   ? beacons::runAnalyseJob(commandLine.analyseJob(), out, err)
                   : beacons::runExportJob(commandLine.exportJob(), out, err);
    }
    case beacons::CommandLineRequest::Collect: {
        // First of all, so that a signal during start-up ends it in order too.
        beacons::TerminationSignals::catchSignals();
        QTextStream out(stdout);
        QTextStream err(stderr);
        return beacons::runCollectJob(commandLine.collectJob(), out, err);
    }
    case beacons::CommandLineRequest::Error:
    case beacons::CommandLineRequest::Window:
        break;
    }
    print(stderr, commandLine.errorText());
    return beacons::kUsageExitCode;
}

// Brings the window of this copy to the front for a later start.
void bringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

int runWindow(int argc, char* argv[], beacons::CommandLine& commandLine) {
    // First of all, so that a session ending during start-up closes in order too.
    beacons::TerminationSignals::catchSignals();
    // The browser engine refuses to start its sandbox for root and would end the
    // program; as root (e.g. straight after the set-up script) it runs without it.
    // For every other user the sandbox stays on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    beacons::prepareDrawing();
    QApplication app(argc, argv);
    nameApplication();
    // What Qt's own options left must all be ours.
    if (commandLine.check(QCoreApplication::arguments()) == beacons::CommandLineRequest::Error) {
        print(stderr, commandLine.errorText());
        return beacons::kUsageExitCode;
    }
    // One window per session: two would both drive the radio and write the
    // same history. A later start hands over to the running copy and ends.
    beacons::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (instance.claim()) {
    case beacons::SingleInstance::Claim::First:
        break;
    case beacons::SingleInstance::Claim::Running:
        print(stdout, instance.askRunningToRaise(kAskRunningMs)
                          ? QStringLiteral("Beacons is already running; its window was brought "
                                           "to the front.\n")
                          : QStringLiteral("Beacons is already running; it did not answer the "
                                           "request to bring its window to the front.\n"));
        return 0;
    case beacons::SingleInstance::Claim::Unsure:
        print(stderr, QStringLiteral("Beacons: whether another copy runs cannot be told (%1); "
                                     "starting anyway.\n")
                          .arg(instance.error()));
        break;
    }
    // The desktop finds the installed desktop file and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(BEACONS_APP_ID));
    beacons::frmBeacons window;
    QObject::connect(&instance, &beacons::SingleInstance::raiseRequested, &window,
                     [&window] { bringToFront(window); });
    // A signal to end closes as File > Exit does (settings, waterfall images,
    // history), then ends with status 0. The window's close is always accepted;
    // quitting as well ends the program with dialogs of its own still open.
    beacons::TerminationSignals termination;
    QObject::connect(&termination, &beacons::TerminationSignals::received, &window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
    // The icon comes from the desktop's icon theme, whose first look-up reads the
    // theme's whole index: after the window is on the screen.
    QObject::connect(&window, &beacons::frmBeacons::firstPainted, &window, [] {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(BEACONS_APP_ID)));
    });
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    beacons::CommandLine commandLine(QStringLiteral("Beacons"), QStringLiteral(BEACONS_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const beacons::CommandLineRequest request = commandLine.choose(arguments);
    if (request != beacons::CommandLineRequest::Window)
        return runWithoutWindow(argc, argv, commandLine, request);
    return runWindow(argc, argv, commandLine);
}
