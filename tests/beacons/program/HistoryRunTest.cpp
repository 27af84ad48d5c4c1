// The history shared between processes as users share it: the running
// program storing reports while another start of the program exports them,
// and the command line's jobs meeting a history of a newer Beacons. Real
// processes on real files; the running program's storing side is
// beacons_history_host (the same recorder and reader), so that the test can
// kill it with SIGKILL when it chooses.

#include "RunProgram.h"
#include "SqliteHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace beacons;

namespace {

// The storing side of a running program, on history file path.
class StoringProgram {
public:
    explicit StoringProgram(const QString& path) {
        process_.start(QStringLiteral(BEACONS_HISTORY_HOST), {path});
        started_ = process_.waitForStarted(10000) && answer() == "ready";
    }
    ~StoringProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }
    // Sends one command and returns its answer.
    std::string say(const std::string& command) {
        process_.write(QByteArray::fromStdString(command + '\n'));
        return answer();
    }
    // Ends it where it stands, as a crash or a power cut would.
    void kill() {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

private:
    std::string answer() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000))
                return "(no answer)";
        }
        return process_.readLine().trimmed().toStdString();
    }

    QProcess process_;
    bool started_ = false;
};

// The files of process pid that are still open but were deleted, of those whose
// name contains `name`.
QStringList deletedFilesOpen(qint64 pid, const QString& name) {
    QStringList deleted;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The link's own text: the kernel marks a deleted file " (deleted)".
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n <= 0)
            continue;
        const QString text = QString::fromLocal8Bit(target, int(n));
        if (text.contains(name) && text.endsWith(QLatin1String(" (deleted)")))
            deleted << text;
    }
    return deleted;
}

int64_t storedCount(const QString& path) {
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    return reader.count(Reception::Received);
}

} // namespace

TEST(HistoryProcesses, ReportsStoredAfterAnExportFromAnotherStartSurviveAKill) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    StoringProgram running(path);
    ASSERT_TRUE(running.started());
    const int64_t t0 = 1796558400; // 2026-12-04T12:00:00Z
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(running.say("record " + std::to_string(t0 + 10 * i)),
                  "recorded " + std::to_string(t0 + 10 * i));
    // The Propagation tab opens its reader on the file the recorder writes.
    ASSERT_EQ(running.say("read"), "count 3");

    const test::ProgramRun exported = test::runProgram(
        {"--export-history", dir.filePath(QStringLiteral("first.csv")), "--history", path},
        QString(), dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out.substr(0, 20), "3 reports written to") << exported.out;

    for (int i = 3; i < 6; ++i)
        ASSERT_EQ(running.say("record " + std::to_string(t0 + 10 * i)),
                  "recorded " + std::to_string(t0 + 10 * i));
    ASSERT_EQ(running.say("read"), "count 6");
    // The running program still writes to the files every other start sees.
    EXPECT_EQ(deletedFilesOpen(running.pid(), QStringLiteral("history.sqlite"))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");

    running.kill();
    EXPECT_EQ(storedCount(path), 6);
    const test::ProgramRun again = test::runProgram(
        {"--export-history", dir.filePath(QStringLiteral("again.csv")), "--history", path},
        QString(), dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.substr(0, 20), "6 reports written to") << again.out;
}

namespace {

// A WAV file of `seconds` of silence, 16-bit mono at 8000 Hz.
bool writeSilence(const QString& path, int seconds) {
    auto le = [](uint32_t v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    const QByteArray data(seconds * 8000 * 2, '\0');
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write("RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                   le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" +
                   le(uint32_t(data.size()), 4) + data) > 0;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(HistoryProcesses, TheJobsRefuseAHistoryOfANewerBeaconsAndLeaveItAsItIs) {
    QTemporaryDir dir;
    const QString history = dir.filePath(QStringLiteral("newer.sqlite"));
    {
        SqliteHistoryStore store(history);
        SlotReport report;
        report.slotStartUtc = 1796558400;
        ASSERT_TRUE(store.add(report).ok()) << store.error().toStdString();
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("sqlite3"),
                                {history, QStringLiteral("PRAGMA user_version = 99;")}),
              0);
    const QByteArray bytes = contents(history);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_TRUE(writeSilence(dir.filePath(QStringLiteral("rec.wav")), 12));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));

    struct Row {
        const char* name;
        QStringList arguments;
    };
    const Row rows[] = {
        {"--export-history", {"--export-history", csv, "--history", history}},
        {"--analyse --history",
         {"--analyse", dir.filePath(QStringLiteral("rec.wav")), "--start", "2026-12-04T12:00:00Z",
          "--csv", csv, "--history", history}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test::ProgramRun run = test::runProgram(row.arguments, QString(), dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("written by a newer version of Beacons (history version 99"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(QFileInfo::exists(csv));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files + QStringList{"rec.wav"});
        EXPECT_TRUE(contents(history) == bytes) << "the history changed";
    }
}
