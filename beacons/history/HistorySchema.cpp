#include "HistorySchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace beacons {

namespace {

// SQLite's primary result codes (sqlite3.h) that say the file itself is bad.
constexpr int kSqliteBusy = 5;   // another connection holds the lock the statement needs
constexpr int kSqliteLocked = 6; // the same within one connection's shared cache
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

StoreResult failure(StoreOutcome outcome, const QString& text) {
    return StoreResult{outcome, text};
}

} // namespace

const std::vector<SchemaStep>& historySchemaSteps() {
    static const std::vector<SchemaStep> steps = {
        {1,
         {QStringLiteral("CREATE TABLE origin ("
                         " id INTEGER PRIMARY KEY,"
                         " name TEXT NOT NULL UNIQUE)"),
          QStringLiteral("CREATE TABLE report ("
                         " source INTEGER NOT NULL,"
                         " band INTEGER NOT NULL,"
                         " beacon INTEGER NOT NULL,"
                         " utc INTEGER NOT NULL,"
                         " origin INTEGER,"
                         " freq_dhz INTEGER,"
                         " offset_ms INTEGER,"
                         " snr_call INTEGER,"
                         " snr_100w INTEGER,"
                         " snr_10w INTEGER,"
                         " snr_1w INTEGER,"
                         " snr_01w INTEGER,"
                         " heard INTEGER NOT NULL,"
                         " PRIMARY KEY (source, band, beacon, utc)"
                         ") WITHOUT ROWID")}},
        {2,
         {QStringLiteral("ALTER TABLE report ADD COLUMN stack_visits INTEGER"),
          QStringLiteral("ALTER TABLE report ADD COLUMN stack_snr_100w INTEGER"),
          QStringLiteral("ALTER TABLE report ADD COLUMN stack_heard_100w INTEGER"),
          QStringLiteral("ALTER TABLE report ADD COLUMN shared INTEGER"),
          QStringLiteral("CREATE INDEX report_unshared ON report (utc, band, beacon, source)"
                         " WHERE shared = 0"),
          QStringLiteral("CREATE TABLE station ("
                         " id INTEGER PRIMARY KEY,"
                         " call TEXT NOT NULL UNIQUE,"
                         " locator TEXT)"),
          QStringLiteral("CREATE TABLE network_report ("
                         " station INTEGER NOT NULL,"
                         " band INTEGER NOT NULL,"
                         " beacon INTEGER NOT NULL,"
                         " utc INTEGER NOT NULL,"
                         " source INTEGER NOT NULL,"
                         " freq_dhz INTEGER,"
                         " offset_ms INTEGER,"
                         " snr_call INTEGER,"
                         " snr_100w INTEGER,"
                         " snr_10w INTEGER,"
                         " snr_1w INTEGER,"
                         " snr_01w INTEGER,"
                         " heard INTEGER NOT NULL,"
                         " PRIMARY KEY (station, band, beacon, utc)"
                         ") WITHOUT ROWID"),
          QStringLiteral(
              "CREATE INDEX network_report_time ON network_report (utc, band, beacon)")}},
    };
    return steps;
}

int historySchemaVersion() {
    return historySchemaSteps().back().version;
}

StoreOutcome classifySqliteError(const QString& nativeErrorCode) {
    bool isNumber = false;
    const int code = nativeErrorCode.toInt(&isNumber) & 0xff; // extended codes: low byte
    if (isNumber && (code == kSqliteCorrupt || code == kSqliteNotADatabase))
        return StoreOutcome::Damaged;
    if (isNumber && (code == kSqliteBusy || code == kSqliteLocked))
        return StoreOutcome::Busy;
    return StoreOutcome::Unwritable;
}

bool isNotADatabaseError(const QString& nativeErrorCode) {
    bool isNumber = false;
    const int code = nativeErrorCode.toInt(&isNumber) & 0xff;
    return isNumber && code == kSqliteNotADatabase;
}

StoreResult newerHistory(int version, int newest) {
    return failure(StoreOutcome::NewerVersion,
                   QStringLiteral("it was written by a newer version of Beacons (history "
                                  "version %1; this version knows versions up to %2)")
                       .arg(version)
                       .arg(newest));
}

StoreResult migrateHistorySchema(QSqlDatabase& db, const std::vector<SchemaStep>& steps) {
    QSqlQuery query(db);
    auto failed = [&query](const QString& what, bool clashIsDamage) {
        const QSqlError error = query.lastError();
        StoreOutcome outcome = classifySqliteError(error.nativeErrorCode());
        // Any other SQL error in a step means tables of someone else's in the file.
        if (clashIsDamage && error.type() == QSqlError::StatementError &&
            error.nativeErrorCode() == QLatin1String("1"))
            outcome = StoreOutcome::Damaged;
        return failure(outcome, QStringLiteral("%1: %2").arg(what, error.text()));
    };
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(QStringLiteral("reading the schema version"), false);
    int version = query.value(0).toInt();
    query.finish();
    const int newest = steps.empty() ? 0 : steps.back().version;
    if (version > newest)
        return newerHistory(version, newest);
    if (version < 0)
        return failure(StoreOutcome::Damaged,
                       QStringLiteral("schema version %1 is not valid").arg(version));
    for (const SchemaStep& step : steps) {
        if (step.version <= version)
            continue;
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return failed(
                QStringLiteral("starting the schema step to version %1").arg(step.version), false);
        // Another program may have taken the step since the version was read.
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            const StoreResult result = failed(QStringLiteral("reading the schema version"), false);
            query.exec(QStringLiteral("ROLLBACK"));
            return result;
        }
        const int now = query.value(0).toInt();
        query.finish();
        if (now >= step.version) {
            query.exec(QStringLiteral("ROLLBACK"));
            if (now > newest)
                return newerHistory(now, newest);
            version = now;
            continue;
        }
        for (const QString& statement : step.statements) {
            if (!query.exec(statement)) {
                const StoreResult result =
                    failed(QStringLiteral("schema step to version %1").arg(step.version), true);
                query.exec(QStringLiteral("ROLLBACK"));
                return result;
            }
        }
        // PRAGMA takes no bound parameters; the version is this program's own number.
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version)) ||
            !query.exec(QStringLiteral("COMMIT"))) {
            const StoreResult result = failed(
                QStringLiteral("finishing the schema step to version %1").arg(step.version), false);
            query.exec(QStringLiteral("ROLLBACK"));
            return result;
        }
        version = step.version;
    }
    return StoreResult{};
}

} // namespace beacons
