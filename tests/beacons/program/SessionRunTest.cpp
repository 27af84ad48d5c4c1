// The program's window as a desktop session starts and ends it: signals that
// ask it to end, and a second start while it runs. The real program on the
// offscreen platform, each run with a HOME and a runtime folder of its own.

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// A HOME and a per-user runtime folder, as a desktop session gives them.
struct Session {
    QTemporaryDir dir;
    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString runtime() const { return dir.filePath(QStringLiteral("run")); }
    Session() {
        QDir().mkpath(home());
        QDir().mkpath(runtime());
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return env;
    }
};

// The program started in a session, as from the desktop's menu.
class Program {
public:
    Program(const Session& session, const QStringList& arguments = {}) : session_(session) {
        process_.setProcessEnvironment(session.environment());
        process_.start(QStringLiteral(BEACONS_PROGRAM), arguments);
        process_.waitForStarted(10000);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // Waits until its window runs: it answers a later start's request to come
    // to the front. False when it ended or did not answer within timeoutMs.
    bool waitUntilWindowRuns(int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        beacons::SingleInstance later(session_.runtime());
        while (!deadline.hasExpired() && running()) {
            if (later.askRunningToRaise(1000))
                return true;
            process_.waitForFinished(200);
        }
        return false;
    }
    // Waits for the end; the exit status, or -1 when it did not end normally
    // (a signal ended it) within timeoutMs.
    int waitForEnd(int timeoutMs) {
        if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    std::string out() { return process_.readAllStandardOutput().toStdString(); }
    std::string err() { return process_.readAllStandardError().toStdString(); }

private:
    const Session& session_;
    QProcess process_;
};

constexpr int kStartMs = 90000; // a loaded machine starts the browser engine slowly

} // namespace

TEST(SessionRun, SignalsToEndCloseInOrderAsFileExitDoes) {
    struct Row {
        const char* name;
        int signal;
    };
    const Row rows[] = {
        {"SIGTERM (session ending, kill, service manager)", SIGTERM},
        {"SIGHUP (terminal closed)", SIGHUP},
        {"SIGINT (Ctrl+C)", SIGINT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Session session;
        Program program(session);
        ASSERT_TRUE(program.waitUntilWindowRuns(kStartMs)) << program.err();
        ASSERT_EQ(::kill(pid_t(program.pid()), row.signal), 0);
        EXPECT_EQ(program.waitForEnd(60000), 0) << program.err();
        // What File > Exit keeps: the settings and the waterfall images.
        const QString settings = session.home() + QStringLiteral("/.config/Beacons/Beacons.conf");
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.toStdString();
        EXPECT_TRUE(file.readAll().contains("CurrentRadio"));
        const QDir waterfalls(session.home() + QStringLiteral("/.local/share/Beacons/waterfalls"));
        EXPECT_EQ(waterfalls.entryList({QStringLiteral("*.png")}, QDir::Files).size(), 90);
    }
}

TEST(SessionRun, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    Session session;
    Program first(session);
    ASSERT_TRUE(first.waitUntilWindowRuns(kStartMs)) << first.err();

    Program second(session);
    EXPECT_EQ(second.waitForEnd(30000), 0) << second.err();
    EXPECT_EQ(second.out(), "Beacons is already running; its window was brought to the front.\n");
    EXPECT_TRUE(first.running());

    // The jobs without a window run beside it.
    const QString csv = session.dir.filePath(QStringLiteral("out.csv"));
    struct Row {
        const char* name;
        QStringList arguments;
        std::string outStart;
    };
    const Row rows[] = {
        {"--version", {"--version"}, "Beacons "},
        {"--help", {"--help"}, "Usage: "},
        {"--export-history", {"--export-history", csv, "--from", "2026-01-01"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Program job(session, row.arguments);
        const int status = job.waitForEnd(30000);
        const std::string out = job.out();
        EXPECT_NE(status, -1);
        EXPECT_EQ(out.substr(0, row.outStart.size()), row.outStart);
        EXPECT_EQ(out.find("already running"), std::string::npos) << out;
    }
    EXPECT_TRUE(first.running());
    ASSERT_EQ(::kill(pid_t(first.pid()), SIGTERM), 0);
    EXPECT_EQ(first.waitForEnd(60000), 0);
}

TEST(SessionRun, ACopyThatWasKilledDoesNotBlockTheNextStart) {
    Session session;
    {
        Program killed(session);
        ASSERT_TRUE(killed.waitUntilWindowRuns(kStartMs)) << killed.err();
        ::kill(pid_t(killed.pid()), SIGKILL);
        EXPECT_EQ(killed.waitForEnd(30000), -1);
    }
    Program next(session);
    ASSERT_TRUE(next.waitUntilWindowRuns(kStartMs)) << next.out() << next.err();
    ASSERT_EQ(::kill(pid_t(next.pid()), SIGTERM), 0);
    EXPECT_EQ(next.waitForEnd(60000), 0);
}

// The local socket's waiting calls want an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
