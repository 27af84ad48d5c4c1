#pragma once
// The program's command line: the options it knows and what a command line
// asks the program to do.
//
// A command line is read twice. First, before any application object exists,
// only to choose what to start: what needs no window (the version, the help,
// jobs run in the background) runs under a QCoreApplication and needs no
// display; only the window gets a QApplication. Qt's own options for windowed
// programs (-platform, -style, -geometry, ...) are not known here and pass
// this first reading; QApplication takes them out of the arguments. Then, for
// the window, what QApplication left is read strictly, before the window is
// created, so that a mistyped option ends the program with a message instead
// of being ignored.
//
// Options take one or two dashes (-version, --version); -h and -v are short
// for --help and --version.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace beacons {

// What a command line asks for.
enum class CommandLineRequest {
    Window,  // open the monitor's window
    Version, // print versionText() to standard output and exit with status 0
    Help,    // print helpText() to standard output and exit with status 0
    Error,   // print errorText() to standard error and exit with kUsageExitCode
};

// Exit status of a command line that cannot be understood.
constexpr int kUsageExitCode = 2;

class CommandLine {
public:
    // programName and version as --version prints them ("Beacons 1.0").
    CommandLine(const QString& programName, const QString& version);

    // First reading. arguments: the whole command line, the program first.
    // Unknown options and other arguments are let through (they may be Qt's);
    // an option of this program that lacks its value is an error. --help wins
    // over --version.
    CommandLineRequest choose(const QStringList& arguments);

    // Second reading, for the window, of the arguments QApplication left:
    // every option must be known and nothing else may follow. Returns Window
    // or Error.
    CommandLineRequest check(const QStringList& arguments);

    // "Beacons 1.0\n".
    QString versionText() const;
    // Usage line, description and options, ending in a line break.
    QString helpText() const;
    // What the last reading refused and where to find help, ending in a line
    // break; empty after a reading without error.
    QString errorText() const;

private:
    QString programName_;
    QString version_;
    QCommandLineParser parser_;
    QCommandLineOption helpOption_;
    QCommandLineOption versionOption_;
    QString error_;

    CommandLineRequest fail(const QString& message);
};

} // namespace beacons
