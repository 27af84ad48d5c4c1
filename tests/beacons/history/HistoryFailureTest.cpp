// Trouble on real files: a damaged database is kept aside and a new one
// started; a read-only folder or a full disk loses reports (counted, one
// warning) but never stops the recorder, and storing resumes by itself.

#include "HistoryRecorder.h"
#include "HistoryTestSupport.h"
#include "HistoryWriter.h"
#include "SqliteHistoryStore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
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
        {"newer_schema",
         [](const QString& path) {
             makeHistory(path, 5);
             runSql(path, {QStringLiteral("PRAGMA user_version = 99")});
         },
         "version 99"},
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
