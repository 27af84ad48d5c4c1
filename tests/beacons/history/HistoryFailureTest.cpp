// Trouble on real files: a damaged database is kept aside and a new one
// started; a read-only folder or a full disk loses reports (counted, one
// warning) but never stops the recorder, and storing resumes by itself.

#include "HistoryRecorder.h"
#include "HistorySchema.h"
#include "HistoryTestSupport.h"
#include "HistoryWriter.h"
#include "SqliteHistoryStore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>
#include <functional>
#include <iostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace beacons;
using namespace beacons::test;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
const char* const kAsideSuffix = ".damaged-20261216T120000";

// Runs SQL on a file through a connection of the test's own.
void runSql(const QString& path, const QStringList& statements) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// A good history of `count` reports, closed (no -wal left).
void makeHistory(const QString& path, int count) {
    SqliteHistoryStore store(path);
    std::vector<SlotReport> reports;
    for (int i = 0; i < count; ++i)
        reports.push_back(heardReport(int64_t(i) * 10, i / 18 % 5, i % 18, i % 5 - 1, 3.0));
    ASSERT_TRUE(store.addAll(reports).ok()) << store.error().toStdString();
}

std::vector<SlotReport> storedReports(const QString& path) {
    SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
    std::vector<SlotReport> out;
    EXPECT_TRUE(reader.forEachReport({}, [&](const SlotReport& r) {
        out.push_back(r);
        return true;
    })) << reader.error().toStdString();
    return out;
}

struct DamageRow {
    const char* name;
    std::function<void(const QString& path)> damage;
    const char* warningContains;
};

std::vector<DamageRow> damageRows() {
    return {
        {"text_file",
         [](const QString& path) {
             ASSERT_TRUE(writeFile(path, "utc,band_mhz,beacon\n2026-01-01T12:00:00Z,14,4U1UN\n"));
             // Journal files of a database that was lost: kept with it, untouched.
             ASSERT_TRUE(writeFile(path + "-wal", "wal bytes"));
             ASSERT_TRUE(writeFile(path + "-shm", "shm bytes"));
         },
         "not a database"},
        {"corrupt_header",
         [](const QString& path) {
             makeHistory(path, 50);
             QByteArray bytes = readAll(path);
             bytes[16] = 0; // page size 3: no SQLite file has it
             bytes[17] = 3;
             ASSERT_TRUE(writeFile(path, bytes));
         },
         "not a database"},
        {"another_programs_database",
         [](const QString& path) {
             runSql(path, {QStringLiteral("CREATE TABLE contacts (call TEXT, grid TEXT)"),
                           QStringLiteral("INSERT INTO contacts VALUES ('W6WX', 'CM97')")});
         },
         "another program"},
        {"corrupt_report_table",
         [](const QString& path) {
             makeHistory(path, 2000);
             QByteArray bytes = readAll(path);
             // Pages 2 and 3 hold table origin and its name index; the report
             // table's root is page 4. Garbage there is found at the next insert.
             ASSERT_GT(bytes.size(), 5 * 4096);
             for (int i = 3 * 4096; i < 4 * 4096; ++i)
                 bytes[i] = char(0x5a ^ (i * 7));
             ASSERT_TRUE(writeFile(path, bytes));
         },
         "malformed"},
    };
}

class HistoryFailureTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettableClock clock{kNow};
};

} // namespace

TEST_F(HistoryFailureTest, ADamagedFileIsKeptAsideUntouchedAndANewHistoryStarted) {
    for (const DamageRow& row : damageRows()) {
        SCOPED_TRACE(row.name);
        const QString folder = dir.filePath(QString::fromLatin1(row.name));
        const QString path = folder + QStringLiteral("/history.sqlite");
        QDir().mkpath(folder);
        row.damage(path);
        const QByteArray damaged = readAll(path);
        const QByteArray wal = readAll(path + "-wal");

        HistoryRecorder recorder(path, &clock);
        QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
        QSignalSpy replaced(&recorder, &HistoryRecorder::historyReplaced);
        QSignalSpy notStored(&recorder, &HistoryRecorder::notStoredChanged);
        const SlotReport report = heardReport(utc("2026-12-16T12:00:00Z"), 1, 17, 2, 12.0);
        recorder.record(report);
        recorder.record(heardReport(utc("2026-12-16T12:00:10Z"), 1, 0, 0, 2.0));
        recorder.waitUntilWritten();

        ASSERT_EQ(warnings.count(), 1);
        const QString text = warnings.at(0).at(0).toString();
        EXPECT_TRUE(text.contains(QLatin1String(row.warningContains))) << text.toStdString();
        EXPECT_TRUE(text.contains(path + kAsideSuffix)) << text.toStdString();
        ASSERT_EQ(replaced.count(), 1);
        EXPECT_EQ(replaced.at(0).at(0).toString(), path + kAsideSuffix);
        EXPECT_EQ(notStored.count(), 0);
        EXPECT_EQ(recorder.notStored(), 0);

        // Never deleted, never changed.
        EXPECT_EQ(readAll(path + kAsideSuffix), damaged);
        if (!wal.isEmpty()) {
            EXPECT_EQ(readAll(path + kAsideSuffix + "-wal"), wal);
            EXPECT_EQ(readAll(path + kAsideSuffix + "-shm"), QByteArray("shm bytes"));
        }
        const auto stored = storedReports(path);
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0].slotStartUtc, report.slotStartUtc);
        EXPECT_EQ(stored[0].levelHeard(), 2);
    }
}

TEST_F(HistoryFailureTest, ASecondDamagedFileAtTheSameSecondGetsANameOfItsOwn) {
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    EXPECT_EQ(damagedFileName(path, kNow.toSecsSinceEpoch()), path + kAsideSuffix);
    ASSERT_TRUE(writeFile(path + kAsideSuffix, "first"));
    EXPECT_EQ(damagedFileName(path, kNow.toSecsSinceEpoch()), path + kAsideSuffix + "-2");
    ASSERT_TRUE(writeFile(path + kAsideSuffix + "-2-wal", "a journal left alone"));
    EXPECT_EQ(damagedFileName(path, kNow.toSecsSinceEpoch()), path + kAsideSuffix + "-3");

    ASSERT_TRUE(writeFile(path, "second damaged file"));
    HistoryRecorder recorder(path, &clock);
    recorder.record(heardReport(0, 0, 0, 0, 1.0));
    recorder.waitUntilWritten();
    EXPECT_EQ(readAll(path + kAsideSuffix), QByteArray("first"));
    EXPECT_EQ(readAll(path + kAsideSuffix + "-3"), QByteArray("second damaged file"));
    EXPECT_EQ(storedReports(path).size(), 1u);
}

TEST_F(HistoryFailureTest, AHistoryOfANewerBeaconsIsLeftExactlyAsItIsNotSetAside) {
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    makeHistory(path, 5);
    runSql(path, {QStringLiteral("PRAGMA user_version = 99")});
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files, QStringList{QStringLiteral("history.sqlite")});
    const QByteArray bytes = readAll(path);
    {
        HistoryRecorder recorder(path, &clock);
        QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
        QSignalSpy replaced(&recorder, &HistoryRecorder::historyReplaced);
        for (int i = 0; i < 3; ++i)
            recorder.record(heardReport(utc("2026-12-16T12:00:00Z") + i * 10, 0, i, 0, 5.0));
        recorder.waitUntilWritten();

        EXPECT_EQ(recorder.notStored(), 3);
        ASSERT_EQ(warnings.count(), 1);
        const QString text = warnings.at(0).at(0).toString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("written by a newer version of Beacons (history version 99; this "
                           "version knows versions up to %1)")
                .arg(historySchemaVersion())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("left exactly as it is"))) << text.toStdString();
        EXPECT_EQ(replaced.count(), 0);

        // The Propagation view and an export read nothing from it, and say why.
        SqliteHistoryStore reader(path, SqliteHistoryStore::Access::Read);
        EXPECT_FALSE(reader.forEachReport({}, [](const SlotReport&) { return true; }));
        EXPECT_TRUE(reader.error().contains(QLatin1String("newer version of Beacons")))
            << reader.error().toStdString();
        // Not even a -wal or -shm file appears beside it while the program runs.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_TRUE(readAll(path) == bytes) << "the file changed";
}

namespace {

// Another program holding the history's write lock: the sqlite3 shell in a
// transaction begun with BEGIN EXCLUSIVE, until release() or the end of the
// object.
class LockHolder {
public:
    explicit LockHolder(const QString& path) {
        shell_.setProgram(QStringLiteral("sqlite3"));
        shell_.setArguments({path});
        shell_.start();
        if (shell_.waitForStarted(10000))
            locked_ = say("BEGIN EXCLUSIVE;", "locked");
    }
    ~LockHolder() {
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(10000))
            shell_.kill();
        shell_.waitForFinished();
    }
    bool locked() const { return locked_; }
    bool release() { return say("COMMIT;", "released"); }

private:
    // Sends the statement, then waits for the shell to print `done` after it.
    bool say(const char* statement, const char* done) {
        shell_.write(QByteArray(statement) + "\n.print " + done + "\n");
        QByteArray out;
        while (!out.contains(done)) {
            if (!shell_.waitForReadyRead(10000))
                return false;
            out += shell_.readAllStandardOutput();
        }
        return true;
    }

    QProcess shell_;
    bool locked_ = false;
};

} // namespace

TEST_F(HistoryFailureTest, ReportsWaitWhileAnotherProgramHoldsTheLockAndAreStoredInOrderAfter) {
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    makeHistory(path, 3);
    HistoryRecorder::Options options;
    options.writer.busyTimeoutMs = 50;
    options.retryMs = 20;
    HistoryRecorder recorder(path, &clock, options);
    QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
    QSignalSpy waiting(&recorder, &HistoryRecorder::waitingChanged);
    const int64_t t0 = utc("2026-12-16T12:00:00Z");
    {
        LockHolder other(path);
        ASSERT_TRUE(other.locked());
        for (int i = 0; i < 3; ++i)
            recorder.record(heardReport(t0 + i * 10, 2, beaconAt(t0 + i * 10, 2), 1, 7.0));
        recorder.waitUntilWritten();
        EXPECT_EQ(recorder.waiting(), 3);
        EXPECT_EQ(recorder.notStored(), 0);
        EXPECT_EQ(storedReports(path).size(), 3u); // the three of before only
        ASSERT_TRUE(other.release());
    }
    while (recorder.waiting() > 0 && waiting.wait(10000)) {
    }
    ASSERT_EQ(recorder.waiting(), 0);
    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_EQ(waiting.last().at(0).toInt(), 0);
    recorder.record(heardReport(t0 + 30, 2, beaconAt(t0 + 30, 2), 1, 7.0));
    recorder.waitUntilWritten();

    EXPECT_EQ(recorder.notStored(), 0);
    EXPECT_EQ(warnings.count(), 0);
    const auto stored = storedReports(path);
    ASSERT_EQ(stored.size(), 7u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stored[size_t(3 + i)].slotStartUtc, t0 + i * 10);
        EXPECT_EQ(stored[size_t(3 + i)].band, 2);
    }
}

TEST_F(HistoryFailureTest, ALockHeldTooLongGivesUpTheOldestWaitingReportsCounted) {
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    makeHistory(path, 1);
    QStringList warnings;
    int notStored = 0;
    HistoryWriter::Listener listener;
    listener.warning = [&](const QString& text) { warnings << text; };
    listener.notStoredChanged = [&](int count) { notStored = count; };
    HistoryWriter::Options options;
    options.busyTimeoutMs = 0;
    options.maxWaiting = 2;
    HistoryWriter writer(path, &clock, listener, options);
    LockHolder other(path);
    ASSERT_TRUE(other.locked());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(writer.write(heardReport(1000 + i * 10, 0, i, 0, 3.0)));
    EXPECT_EQ(writer.waiting(), 2);
    EXPECT_EQ(notStored, 3);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QLatin1String("locked"))) << warnings[0].toStdString();

    ASSERT_TRUE(other.release());
    EXPECT_TRUE(writer.storeWaiting());
    const auto stored = storedReports(path);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].slotStartUtc, 1030); // the newest two
    EXPECT_EQ(stored[2].slotStartUtc, 1040);
}

namespace {

// A place where the history cannot be written, and how it becomes writable.
struct UnwritableRow {
    const char* name;
    // Prepares the folder under base; returns the database path, or empty
    // text with *skip saying why this machine cannot make such a place.
    std::function<QString(const QString& base, QString* skip)> makeUnwritable;
    std::function<void(const QString& base)> makeWritable;
};

std::vector<UnwritableRow> unwritableRows(std::unique_ptr<TmpfsMount>& mount) {
    return {
        // Holds for every user, root included: no folder can be made below a file.
        {"folder_below_a_regular_file",
         [](const QString& base, QString*) {
             writeFile(base + "/Beacons", "a file where the folder should be");
             return base + "/Beacons/history.sqlite";
         },
         [](const QString& base) { QFile::remove(base + "/Beacons"); }},
        // A read-only file system: the kernel refuses writes even to root.
        {"read_only_file_system",
         [&mount](const QString& base, QString* skip) {
             mount = std::make_unique<TmpfsMount>(base + "/ro", "size=4m");
             if (!mount->mounted()) {
                 *skip = mount->why();
                 return QString();
             }
             makeHistory(base + "/ro/history.sqlite", 3); // written before it became read-only
             if (!mount->setReadOnly(true)) {
                 *skip = QStringLiteral("remount read-only refused");
                 return QString();
             }
             return base + "/ro/history.sqlite";
         },
         [&mount](const QString&) { ASSERT_TRUE(mount->setReadOnly(false)); }},
        // Permission bits: root ignores them, so only for other users.
        {"folder_without_write_permission",
         [](const QString& base, QString* skip) {
             if (geteuid() == 0) {
                 *skip = QStringLiteral("root ignores permission bits");
                 return QString();
             }
             QDir().mkpath(base + "/locked");
             ::chmod(QFile::encodeName(base + "/locked").constData(), 0555);
             return base + "/locked/history.sqlite";
         },
         [](const QString& base) {
             ::chmod(QFile::encodeName(base + "/locked").constData(), 0755);
         }},
    };
}

} // namespace

TEST_F(HistoryFailureTest, AnUnwritableFolderCountsReportsNotStoredAndRecovers) {
    std::unique_ptr<TmpfsMount> mount;
    int tested = 0;
    for (const UnwritableRow& row : unwritableRows(mount)) {
        SCOPED_TRACE(row.name);
        const QString base = dir.filePath(QString::fromLatin1(row.name));
        QDir().mkpath(base);
        QString skip;
        const QString path = row.makeUnwritable(base, &skip);
        if (path.isEmpty()) {
            std::cout << "[   INFO   ] " << row.name
                      << " cannot be made here: " << skip.toStdString() << '\n';
            continue;
        }
        ++tested;
        const size_t before = storedReports(path).size();
        {
            HistoryRecorder recorder(path, &clock);
            QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
            QSignalSpy notStored(&recorder, &HistoryRecorder::notStoredChanged);
            for (int i = 0; i < 3; ++i)
                recorder.record(heardReport(100000 + i * 10, 0, i, 0, 5.0));
            recorder.waitUntilWritten();
            EXPECT_EQ(recorder.notStored(), 3);
            ASSERT_EQ(notStored.count(), 3);
            EXPECT_EQ(notStored.at(2).at(0).toInt(), 3);
            ASSERT_EQ(warnings.count(), 1);
            EXPECT_TRUE(
                warnings.at(0).at(0).toString().contains(QLatin1String("cannot be stored")));
            // Nothing was set aside: the file is fine, its surroundings are not.
            EXPECT_FALSE(QFileInfo::exists(path + kAsideSuffix));

            row.makeWritable(base);
            for (int i = 3; i < 5; ++i)
                recorder.record(heardReport(100000 + i * 10, 0, i, 0, 5.0));
            recorder.waitUntilWritten();
            EXPECT_EQ(recorder.notStored(), 3);
            EXPECT_EQ(warnings.count(), 1);
        }
        const auto stored = storedReports(path);
        ASSERT_EQ(stored.size(), before + 2);
        EXPECT_EQ(stored[before].slotStartUtc, 100030);
        EXPECT_EQ(stored[before + 1].slotStartUtc, 100040);
    }
    EXPECT_GE(tested, 1);
}

namespace {

// Fills the file system holding folder until it has no room left; returns the
// filler's path.
QString fillFileSystem(const QString& folder) {
    const QString filler = folder + QStringLiteral("/filler");
    QFile f(filler);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    f.close();
    return filler;
}

// Limits the size of every file this process writes (the way a quota or a full
// disk refuses growth) for the lifetime of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

} // namespace

TEST_F(HistoryFailureTest, AFullDiskCountsReportsNotStoredAndRecovers) {
    const QString folder = dir.filePath(QStringLiteral("disk"));
    TmpfsMount disk(folder, "size=2m");
    const QString path = folder + QStringLiteral("/history.sqlite");
    std::cout << "[   INFO   ] full disk made with "
              << (disk.mounted() ? "a 2 MiB tmpfs"
                                 : "a file size limit (" + disk.why().toStdString() + ")")
              << '\n';

    HistoryRecorder recorder(path, &clock);
    QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
    const int64_t t0 = utc("2026-12-16T12:00:00Z");
    int next = 0;
    auto recordSome = [&](int count) {
        for (int i = 0; i < count; ++i, ++next)
            recorder.record(heardReport(t0 + next * 10, 0, beaconAt(t0 + next * 10, 0), 1, 9.0));
        recorder.waitUntilWritten();
    };
    recordSome(5);
    ASSERT_EQ(recorder.notStored(), 0);

    QString filler;
    std::unique_ptr<FileSizeLimit> limit;
    if (disk.mounted()) {
        filler = fillFileSystem(folder);
        ASSERT_FALSE(filler.isEmpty());
    } else {
        // Where no file system may be mounted: a size limit of one byte refuses
        // every write of the history's files, as a full disk refuses their growth.
        limit = std::make_unique<FileSizeLimit>(1);
    }
    recordSome(5);
    EXPECT_EQ(recorder.notStored(), 5);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_TRUE(warnings.at(0).at(0).toString().contains(QLatin1String("cannot be stored")))
        << warnings.at(0).at(0).toString().toStdString();

    // Room again: the following reports are stored, without another warning.
    if (disk.mounted()) {
        ASSERT_TRUE(QFile::remove(filler));
    }
    limit.reset();
    recordSome(3);
    EXPECT_EQ(recorder.notStored(), 5);
    EXPECT_EQ(warnings.count(), 1);

    const auto stored = storedReports(path);
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[4].slotStartUtc, t0 + 40);
    EXPECT_EQ(stored[5].slotStartUtc, t0 + 100); // the five between were lost
    // The file survived the full disk intact: nothing was set aside.
    EXPECT_FALSE(QFileInfo::exists(path + kAsideSuffix));
}

namespace {

// Takes up the room left on a small file system in chunks of its own, so that
// a test can give a little room back and take it again.
class Filler {
public:
    explicit Filler(QString folder) : folder_(std::move(folder)) {}
    // Writes chunks until the file system refuses; returns how many it wrote.
    int fill() {
        int written = 0;
        for (;;) {
            const QString name = QStringLiteral("%1/filler-%2").arg(folder_).arg(next_++);
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly))
                return written;
            const QByteArray chunk(kChunkBytes, 'x');
            const bool whole = f.write(chunk) == chunk.size() && f.flush();
            f.close();
            if (!whole) {
                QFile::remove(name);
                // Down to single blocks: no room is left at all.
                for (int i = 0; i < kChunkBytes / 4096; ++i) {
                    QFile block(QStringLiteral("%1/filler-%2").arg(folder_).arg(next_++));
                    if (!block.open(QIODevice::WriteOnly) ||
                        block.write(QByteArray(4096, 'x')) != 4096 || !block.flush())
                        return written;
                    chunks_.push_back({block.fileName(), 4096});
                }
                return written;
            }
            chunks_.push_back({name, kChunkBytes});
            ++written;
        }
    }
    // Gives back room for about `bytes`.
    void free(int bytes) {
        for (int freed = 0; freed < bytes && !chunks_.empty(); chunks_.pop_back()) {
            QFile::remove(chunks_.back().first);
            freed += chunks_.back().second;
        }
    }

private:
    static constexpr int kChunkBytes = 64 * 1024;
    QString folder_;
    int next_ = 0;
    std::vector<std::pair<QString, int>> chunks_; // file, bytes
};

} // namespace

TEST_F(HistoryFailureTest, ANearlyFullDiskWarnsOncePerEpisodeNotAtEveryFailure) {
    const QString folder = dir.filePath(QStringLiteral("disk"));
    TmpfsMount disk(folder, "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own: " << disk.why().toStdString();
    const QString path = folder + QStringLiteral("/history.sqlite");
    HistoryRecorder recorder(path, &clock);
    QSignalSpy warnings(&recorder, &HistoryRecorder::warning);
    const int64_t t0 = utc("2026-12-16T12:00:00Z");
    int slot = 0;
    // One report a slot, the clock following the slots.
    auto recordOne = [&] {
        const int64_t t = t0 + 10 * slot++;
        clock.set(QDateTime::fromSecsSinceEpoch(t + 10, Qt::UTC));
        recorder.record(heardReport(t, 0, beaconAt(t, 0), 1, 9.0));
        recorder.waitUntilWritten();
        return recorder.notStored();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(recordOne(), 0);

    // The disk hovers at full: each failure frees a little (the log the
    // failed store leaves behind), the next report fits, the one after fails.
    Filler filler(folder);
    int failures = 0;
    for (int turn = 0; turn < 8; ++turn) {
        filler.fill();
        failures = recordOne();
        filler.free(64 * 1024);
        recordOne();
    }
    EXPECT_EQ(failures, 8);
    EXPECT_EQ(recorder.notStored(), 8);
    EXPECT_EQ(warnings.count(), 1);

    // Room for good: once storing has worked for ten minutes, trouble is over,
    // and the next full disk warns again.
    filler.free(512 * 1024);
    for (int i = 0; i < 61; ++i)
        ASSERT_EQ(recordOne(), 8);
    EXPECT_EQ(warnings.count(), 1);
    filler.fill();
    EXPECT_EQ(recordOne(), 9);
    EXPECT_EQ(warnings.count(), 2);
}
