// The program started with options, as from a shell: what it prints, where,
// and its exit status. Started without a display: the version, the help and a
// refused command line must not need one. Under Xvfb: the same refusals, and
// Qt's own options taken by the window.
#include "RunProgram.h"
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using beacons::test::runProgram;
using Outcome = beacons::test::ProgramRun;

const std::string kHint = "Try 'Beacons --help' for the options.\n";

TEST(CommandLineRun, VersionAndHelpWithoutADisplay) {
    struct Row {
        const char* name;
        QStringList arguments;
        std::string outStart; // what standard output starts with
    };
    const Row rows[] = {
        {"--version", {"--version"}, "Beacons " BEACONS_VERSION "\n"},
        {"-v", {"-v"}, "Beacons " BEACONS_VERSION "\n"},
        {"Qt's options before --version", {"-style", "fusion", "--version"}, "Beacons "},
        {"--help", {"--help"}, "Usage: "},
        {"-h", {"-h"}, "Usage: "},
    };
    for (const Row& row : rows) {
        const Outcome run = runProgram(row.arguments);
        EXPECT_EQ(run.exitCode, 0) << row.name << "\n" << run.err;
        EXPECT_EQ(run.out.substr(0, row.outStart.size()), row.outStart) << row.name;
        EXPECT_EQ(run.err, "") << row.name;
    }
    const Outcome version = runProgram({"--version"});
    EXPECT_EQ(version.out, "Beacons " BEACONS_VERSION "\n");
    const Outcome help = runProgram({"--help"});
    EXPECT_NE(help.out.find("-v, --version"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << help.out;
}

// Refused before the window exists: a message on standard error, nothing on
// standard output, exit status 2, with no display to be had.
TEST(CommandLineRun, RefusedCommandLinesEndWithStatusTwo) {
    struct Row {
        const char* name;
        QStringList arguments;
        QString platform;
        std::string err;
    };
    const Row rows[] = {
        {"value for --version",
         {"--version=2"},
         QString(),
         "Beacons: Unexpected value after '--version'.\n" + kHint},
        {"unknown option", {"--bogus"}, QString(), "Beacons: Unknown option 'bogus'.\n" + kHint},
        {"unknown option among Qt's",
         {"-style", "fusion", "--bogus", "-reverse"},
         QString(),
         "Beacons: Unknown option 'bogus'.\n" + kHint},
        {"stray argument",
         {"monitor"},
         QString(),
         "Beacons: Unexpected argument 'monitor'.\n" + kHint},
        {"unknown option on the offscreen platform",
         {"--bogus"},
         "offscreen",
         "Beacons: Unknown option 'bogus'.\n" + kHint},
        {"a job's option without its job",
         {"--start", "2026-01-01T12:00:00Z"},
         QString(),
         "Beacons: --start goes with --analyse.\n" + kHint},
    };
    for (const Row& row : rows) {
        const Outcome run = runProgram(row.arguments, row.platform);
        EXPECT_EQ(run.exitCode, 2) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        // The offscreen platform may warn about its environment first.
        ASSERT_GE(run.err.size(), row.err.size()) << row.name << ": " << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - row.err.size()), row.err) << row.name;
    }
}

// A mistyped job (--analyze for --analyse) once ended in Qt's abort without a
// display, and with a message and status 2 with one: the same message and status
// now, whether there is no display, a platform that needs one, or an X server.
TEST(CommandLineRun, UnknownOptionWithoutADisplayEndsWithStatusTwoNotAnAbort) {
    if (!beacons::test::XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed";
    beacons::test::XvfbServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    const QStringList arguments{"--analyze", "rec.wav", "--start", "2026-01-01T12:00:00Z"};
    const std::string said = "Beacons: Unknown option 'analyze'.\n" + kHint;
    struct Row {
        const char* name;
        QString platform;
        QString display;
    };
    const Row rows[] = {
        {"no display, no platform named", QString(), QString()},
        {"the X11 platform named, no display", "xcb", QString()},
        {"an X server", QString(), x.display()},
        {"an X server and the X11 platform named", "xcb", x.display()},
    };
    for (const Row& row : rows) {
        const Outcome run = runProgram(arguments, row.platform, home.path(), row.display);
        EXPECT_EQ(run.exitCode, 2) << row.name << "\n" << run.err;
        EXPECT_EQ(run.out, "") << row.name;
        EXPECT_EQ(run.err, said) << row.name;
    }
}

// With a display the window starts with Qt's own options on its command line:
// the style, the layout direction, the X11 platform's window name and geometry.
TEST(CommandLineRun, WindowTakesQtsOwnOptionsWithADisplay) {
    if (!beacons::test::XvfbServer::installed() ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    beacons::test::XvfbServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("HOME"), home.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BEACONS_PROGRAM), {"-style", "fusion", "--reverse", "-name",
                                                    "beacons-under-test", "-geometry", "+10+10"});
    ASSERT_TRUE(program.waitForStarted());

    // The window is on the screen once xdotool finds it by its title.
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), x.display());
    bool shown = false;
    QDeadlineTimer deadline(60000);
    while (!shown && !deadline.hasExpired() && program.state() == QProcess::Running) {
        QProcess search;
        search.setProcessEnvironment(xenv);
        search.start(QStringLiteral("xdotool"),
                     {"search", "--onlyvisible", "--classname", "beacons-under-test"});
        search.waitForFinished(10000);
        shown = !search.readAllStandardOutput().trimmed().isEmpty();
        if (!shown)
            program.waitForFinished(250);
    }
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(stillRunning) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(shown) << "no window named by -name appeared";
}

} // namespace
