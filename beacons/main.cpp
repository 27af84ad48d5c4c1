#include "BatchJobs.h"
#include "CommandLine.h"
#include "DrawingSetup.h"
#include "frmBeacons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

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
    case beacons::CommandLineRequest::Error:
    case beacons::CommandLineRequest::Window:
        break;
    }
    print(stderr, commandLine.errorText());
    return beacons::kUsageExitCode;
}

int runWindow(int argc, char* argv[], beacons::CommandLine& commandLine) {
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
    // The desktop finds the installed desktop file and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(BEACONS_APP_ID));
    beacons::frmBeacons window;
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
