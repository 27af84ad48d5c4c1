// The schema's version and the steps that bring older files up to date.

#include "HistorySchema.h"
#include "HistoryTestSupport.h"
#include "SqliteHistoryStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

using namespace beacons;
using namespace beacons::test;

namespace {

// A connection of the test's own to a file, closed at the end of the scope.
class RawDatabase {
public:
    explicit RawDatabase(const QString& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema-test"));
        db_.setDatabaseName(path);
        EXPECT_TRUE(db_.open());
    }
    ~RawDatabase() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("schema-test"));
    }
    QSqlDatabase& db() { return db_; }
    QVariant value(const QString& sql) {
        QSqlQuery q(db_);
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

private:
    QSqlDatabase db_;
};

// The steps of this program and one more, as a later version would add it.
const int kNext = historySchemaVersion() + 1;
std::vector<SchemaStep> stepsWithNextVersion(const QStringList& next) {
    std::vector<SchemaStep> steps = historySchemaSteps();
    steps.push_back({kNext, next});
    return steps;
}

} // namespace

TEST(HistorySchema, ALaterStepUpgradesAFileKeepingItsReports) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        SqliteHistoryStore store(path);
        ASSERT_TRUE(store.add(heardReport(utc("2026-01-01T00:00:00Z"), 0, 0, 1, 7.0)).ok());
    }
    RawDatabase raw(path);
    const auto steps = stepsWithNextVersion(
        {QStringLiteral("ALTER TABLE report ADD COLUMN fading_db INTEGER"),
         QStringLiteral("CREATE TABLE note (utc INTEGER PRIMARY KEY, text TEXT NOT NULL)")});
    ASSERT_TRUE(migrateHistorySchema(raw.db(), steps).ok());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), kNext);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM report")).toInt(), 1);
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT fading_db FROM report")).isNull());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM note")).toInt(), 0);
    // Taken once: a second run changes nothing.
    ASSERT_TRUE(migrateHistorySchema(raw.db(), steps).ok());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), kNext);
}

TEST(HistorySchema, AVersion1FileIsReadAsItIsAndUpgradedByTheWriterKeepingItsReports) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const int64_t noon = utc("2026-01-01T12:00:00Z");
    {
        // A file as the first version of the history left it.
        RawDatabase raw(path);
        ASSERT_TRUE(migrateHistorySchema(raw.db(), {historySchemaSteps().front()}).ok());
        QSqlQuery q(raw.db());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO report (source, band, beacon, utc, "
                                          "snr_100w, heard) VALUES (0, 1, 2, %1, -35, 1)")
                               .arg(noon)));
    }
    const auto onlyReport = [&path](SqliteHistoryStore::Access access) {
        SqliteHistoryStore store(path, access);
        std::vector<SlotReport> seen;
        EXPECT_TRUE(store.forEachReport(ReportQuery{}, [&seen](const SlotReport& r) {
            seen.push_back(r);
            return true;
        })) << store.error().toStdString();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? SlotReport{} : seen.front();
    };
    // Read where it lies, before any writer took the step: what it lacks reads as nothing.
    SlotReport before = onlyReport(SqliteHistoryStore::Access::Read);
    EXPECT_EQ(before.slotStartUtc, noon);
    EXPECT_DOUBLE_EQ(before.snrDashDb[0], -3.5);
    EXPECT_EQ(before.stackVisits, 0);
    {
        RawDatabase raw(path);
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    }
    // The writer takes the step; the report stays, with no stacking and no mark for sharing.
    SlotReport after = onlyReport(SqliteHistoryStore::Access::Write);
    EXPECT_EQ(after.slotStartUtc, noon);
    EXPECT_EQ(after.band, 1);
    EXPECT_EQ(after.beacon, 2);
    EXPECT_DOUBLE_EQ(after.snrDashDb[0], -3.5);
    EXPECT_TRUE(after.heard[0]);
    EXPECT_EQ(after.stackVisits, 0);
    EXPECT_TRUE(after.station.isEmpty());
    RawDatabase raw(path);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), historySchemaVersion());
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT shared FROM report")).isNull());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM network_report")).toInt(), 0);
}

TEST(HistorySchema, AFailedStepLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        SqliteHistoryStore store(path);
        ASSERT_TRUE(store.add(heardReport(0, 0, 0, 1, 7.0)).ok());
    }
    RawDatabase raw(path);
    // The first statement would succeed; the second fails; neither may remain.
    const auto steps = stepsWithNextVersion({QStringLiteral("CREATE TABLE note (utc INTEGER)"),
                                             QStringLiteral("ALTER TABLE nothing ADD COLUMN x")});
    const StoreResult result = migrateHistorySchema(raw.db(), steps);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("version %1").arg(kNext)))
        << result.error.toStdString();
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), historySchemaVersion());
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'note'")).toInt(),
        0);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM report")).toInt(), 1);
}

TEST(HistorySchema, AFileNewerThanTheStepsIsNotUsedAndNotCalledDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    RawDatabase raw(path);
    QSqlQuery(raw.db()).exec(QStringLiteral("PRAGMA user_version = %1").arg(kNext + 1));
    const StoreResult result = migrateHistorySchema(raw.db(), stepsWithNextVersion({}));
    EXPECT_EQ(result.outcome, StoreOutcome::NewerVersion);
    EXPECT_TRUE(
        result.error.contains(QStringLiteral("newer version of Beacons (history version %1; "
                                             "this version knows versions up to %2)")
                                  .arg(kNext + 1)
                                  .arg(kNext)))
        << result.error.toStdString();
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), kNext + 1);
}

TEST(HistorySchema, ErrorsOfTheFileAreToldFromErrorsOfItsSurroundings) {
    struct Row {
        const char* code;
        StoreOutcome outcome;
    };
    const Row rows[] = {
        {"11", StoreOutcome::Damaged},     // SQLITE_CORRUPT
        {"26", StoreOutcome::Damaged},     // SQLITE_NOTADB
        {"267", StoreOutcome::Damaged},    // SQLITE_CORRUPT_VTAB, an extended code
        {"13", StoreOutcome::Unwritable},  // SQLITE_FULL
        {"8", StoreOutcome::Unwritable},   // SQLITE_READONLY
        {"14", StoreOutcome::Unwritable},  // SQLITE_CANTOPEN
        {"5", StoreOutcome::Busy},         // SQLITE_BUSY: another program holds the lock
        {"517", StoreOutcome::Busy},       // SQLITE_BUSY_SNAPSHOT, an extended code
        {"6", StoreOutcome::Busy},         // SQLITE_LOCKED
        {"778", StoreOutcome::Unwritable}, // SQLITE_IOERR_WRITE
        {"", StoreOutcome::Unwritable},
    };
    for (const Row& row : rows)
        EXPECT_EQ(classifySqliteError(QString::fromLatin1(row.code)), row.outcome) << row.code;
}
