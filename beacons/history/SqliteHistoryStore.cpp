#include "SqliteHistoryStore.h"

#include "HistorySchema.h"
#include "ReportUnits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>

namespace beacons {

namespace {

// Every connection needs a name of its own within the process.
QString newConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("beacons-history-%1").arg(next++);
}

// The sources of one reception, as stored in column source.
std::vector<int> sourcesOf(Reception reception) {
    if (reception == Reception::Simulated)
        return {int(ReportSource::Simulated), int(ReportSource::Playback)};
    return {int(ReportSource::SoundCard), int(ReportSource::WavFile)};
}

QString joined(const std::vector<int>& numbers) {
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

std::vector<int> range(int count) {
    std::vector<int> numbers(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = i;
    return numbers;
}

bool isValid(const SlotReport& r) {
    const int source = int(r.source);
    return r.band >= 0 && r.band < kBandCount && r.beacon >= 0 && r.beacon < kBeaconCount &&
           source >= 0 && source < kReportSourceCount;
}

QVariant nullable(std::optional<int64_t> value) {
    return value ? QVariant(qlonglong(*value)) : QVariant(QMetaType::fromType<qlonglong>());
}

double fromTenths(const QVariant& v) {
    return v.isNull() ? SlotReport::kNone : v.toLongLong() / 10.0;
}

double fromWhole(const QVariant& v) {
    return v.isNull() ? SlotReport::kNone : double(v.toLongLong());
}

// The columns of this station's reports, in this order.
const QString kColumns = QStringLiteral(
    "source, band, beacon, utc, origin, freq_dhz, offset_ms, snr_call, snr_100w, snr_10w, "
    "snr_1w, snr_01w, heard, stack_visits, stack_snr_100w, stack_heard_100w");
// What every reading query selects: kColumns and the station's callsign
// (NULL for this station). A file of version 1 lacks the stacking columns.
QString ownColumns(int version) {
    if (version < 2)
        return QStringLiteral("source, band, beacon, utc, origin, freq_dhz, offset_ms, snr_call, "
                              "snr_100w, snr_10w, snr_1w, snr_01w, heard, NULL, NULL, NULL, NULL");
    return kColumns + QStringLiteral(", NULL");
}
const QString kNetworkColumns = QStringLiteral(
    "n.source, n.band, n.beacon, n.utc, NULL, n.freq_dhz, n.offset_ms, n.snr_call, n.snr_100w, "
    "n.snr_10w, n.snr_1w, n.snr_01w, n.heard, NULL, NULL, NULL, s.call");

SlotReport reportFromRow(const QSqlQuery& q, const QHash<qint64, QString>& origins) {
    SlotReport r;
    r.source = ReportSource(q.value(0).toInt());
    r.band = q.value(1).toInt();
    r.beacon = q.value(2).toInt();
    r.slotStartUtc = q.value(3).toLongLong();
    const QVariant origin = q.value(4);
    if (!origin.isNull())
        r.sourceName = origins.value(origin.toLongLong());
    r.frequencyHz = fromTenths(q.value(5));
    r.offsetMs = fromWhole(q.value(6));
    r.snrCallDb = fromTenths(q.value(7));
    for (int d = 0; d < kDashCount; ++d)
        r.snrDashDb[size_t(d)] = fromTenths(q.value(8 + d));
    const int heard = q.value(12).toInt();
    for (int d = 0; d < kDashCount; ++d)
        r.heard[size_t(d)] = (heard >> d) & 1;
    r.stackVisits = q.value(13).toInt();
    r.stackSnr100wDb = fromTenths(q.value(14));
    r.stackHeard100w = q.value(15).toInt() != 0;
    r.station = q.value(16).toString();
    return r;
}

StoreResult failed(const QString& what, const QSqlError& error) {
    return StoreResult{classifySqliteError(error.nativeErrorCode()),
                       QStringLiteral("%1: %2").arg(what, error.text())};
}

// Whether an existing file may be opened as a history, before anything may
// write to it or to the -wal and -shm files lying beside it: its header must
// be an SQLite database's, of a schema version this program knows. Read
// through SQLite itself with URI parameter immutable, which takes no lock and
// leaves the -wal and -shm files alone. Only SQLite may open the database file
// in this process: SQLite keeps the process's POSIX locks on the file across
// all its connections, and closing a descriptor opened by anyone else would
// drop them all, so that another process could take the write-ahead log from
// under this one's connections.
//
// Without its log the file alone may look inconsistent (a checkpoint cut short
// by a full disk leaves a header that counts pages only the log holds): only
// a header that is no database's at all, and a newer version, are judged here;
// everything else is left to the connection that reads the log as well.
StoreResult probeFile(const QString& path, const QString& connectionName) {
    StoreResult result;
    {
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
                if (isNotADatabaseError(q.lastError().nativeErrorCode()))
                    result = failed(QStringLiteral("reading the file"), q.lastError());
            } else if (const int version = q.value(0).toInt(); version > historySchemaVersion())
                result = newerHistory(version, historySchemaVersion());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

// Whether the file just opened is a history this program can write: empty, or
// of a known version. A file of version 0 that holds tables belongs to another
// program; a newer version, to a newer Beacons.
StoreResult checkFileIsHistory(QSqlQuery& q) {
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failed(QStringLiteral("reading the file"), q.lastError());
    const int version = q.value(0).toInt();
    q.finish();
    if (version > historySchemaVersion())
        return newerHistory(version, historySchemaVersion());
    if (version < 0)
        return StoreResult{StoreOutcome::Damaged,
                           QStringLiteral("schema version %1 is not one this program knows (%2)")
                               .arg(version)
                               .arg(historySchemaVersion())};
    if (version == 0) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) || !q.next())
            return failed(QStringLiteral("reading the file"), q.lastError());
        const int tables = q.value(0).toInt();
        q.finish();
        if (tables > 0)
            return StoreResult{StoreOutcome::Damaged,
                               QStringLiteral("the file holds another program's tables")};
    }
    return StoreResult{};
}

} // namespace

struct SqliteHistoryStore::Connection {
    explicit Connection(const QSqlDatabase& database)
        : db(database), begin(db), commit(db), rollback(db), insertReport(db), insertOrigin(db),
          selectOrigin(db), insertNetwork(db), insertStation(db), selectStation(db),
          updateLocator(db), lastVisit(db) {}
    QSqlDatabase db;
    QSqlQuery begin, commit, rollback;
    QSqlQuery insertReport, insertOrigin, selectOrigin;
    QSqlQuery insertNetwork, insertStation, selectStation, updateLocator;
    QSqlQuery lastVisit;
    int version = 0; // the file's schema version
};

SqliteHistoryStore::SqliteHistoryStore(QString databasePath, Access access, int busyTimeoutMs)
    : path_(std::move(databasePath)), access_(access), busyTimeoutMs_(std::max(0, busyTimeoutMs)),
      connectionName_(newConnectionName()) {}

SqliteHistoryStore::~SqliteHistoryStore() {
    closeFile();
}

StoreResult SqliteHistoryStore::open() {
    const StoreResult result = openFile();
    error_ = result.error;
    return result;
}

void SqliteHistoryStore::close() {
    closeFile();
}

bool SqliteHistoryStore::isOpen() const {
    return connection_ != nullptr;
}

StoreResult SqliteHistoryStore::openFile() const {
    closeFile();
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile())
        return StoreResult{StoreOutcome::Unwritable,
                           QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(path_))};
    if (access_ == Access::Read && !info.exists())
        return StoreResult{}; // nothing stored yet: an empty history
    if (info.exists()) {
        StoreResult probed = probeFile(path_, connectionName_ + QStringLiteral("-probe"));
        if (!probed.ok()) {
            probed.error =
                QStringLiteral("%1 (%2)").arg(probed.error, QDir::toNativeSeparators(path_));
            return probed;
        }
    }
    if (access_ == Access::Write && !QDir().mkpath(info.absolutePath()))
        return StoreResult{StoreOutcome::Unwritable,
                           QStringLiteral("the folder %1 cannot be created")
                               .arg(QDir::toNativeSeparators(info.absolutePath()))};

    StoreResult result =
        connectTo(path_, QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
    if (access_ == Access::Read && result.outcome == StoreOutcome::Unwritable) {
        // A history on read-only media (a backup, a mounted copy), where SQLite
        // cannot create the files that coordinate readers with a writer: read
        // it as a file that does not change, which it is there.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path_).absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        result = connectTo(uri.toString(QUrl::FullyEncoded),
                           QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }
    if (!result.ok()) {
        result.error = QStringLiteral("%1 (%2)").arg(result.error, QDir::toNativeSeparators(path_));
        return result;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) == 0) {
        fileDevice_ = uint64_t(st.st_dev);
        fileInode_ = uint64_t(st.st_ino);
    }
    return result;
}

StoreResult SqliteHistoryStore::connectTo(const QString& name, const QString& options) const {
    StoreResult result;
    bool empty = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        auto connection = std::make_unique<Connection>(db);
        connection->version = historySchemaVersion();
        QSqlQuery setup(db);
        if (!db.open()) {
            result = failed(QStringLiteral("opening"), db.lastError());
        } else if (access_ == Access::Write) {
            // Nothing is written to a file before it is known to be a history (or empty).
            const StoreResult fit = checkFileIsHistory(setup);
            if (!fit.ok())
                result = fit;
            else if (!setup.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
                result = failed(QStringLiteral("setting the journal"), setup.lastError());
            else if (!setup.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
                result = failed(QStringLiteral("setting the journal"), setup.lastError());
            else
                result = migrateHistorySchema(db, historySchemaSteps());
        } else if (!setup.exec(QStringLiteral("PRAGMA user_version")) || !setup.next()) {
            result = failed(QStringLiteral("reading the schema version"), setup.lastError());
        } else if (const int version = setup.value(0).toInt(); version == 0) {
            empty = true; // created by the writer a moment ago, or never set up: nothing yet
        } else if (version > historySchemaVersion()) {
            result = newerHistory(version, historySchemaVersion());
        } else {
            // An older file that no writer has brought up to date yet (a copy,
            // a backup) reads as it is; what it lacks reads as nothing.
            connection->version = version;
        }
        setup.finish();
        // Preparing every statement checks that the tables are the expected ones.
        Connection& c = *connection;
        const bool writes = access_ == Access::Write;
        const std::pair<QSqlQuery*, QString> statements[] = {
            {&c.lastVisit, QStringLiteral("SELECT %1 FROM report WHERE source = ? AND band = ? AND "
                                          "beacon = ? ORDER BY utc DESC LIMIT 1")
                               .arg(ownColumns(c.version))},
            {&c.begin, QStringLiteral("BEGIN IMMEDIATE")},
            {&c.commit, QStringLiteral("COMMIT")},
            {&c.rollback, QStringLiteral("ROLLBACK")},
            {&c.insertReport, QStringLiteral("INSERT OR REPLACE INTO report (%1, shared) VALUES "
                                             "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(kColumns)},
            {&c.insertOrigin, QStringLiteral("INSERT OR IGNORE INTO origin (name) VALUES (?)")},
            {&c.selectOrigin, QStringLiteral("SELECT id FROM origin WHERE name = ?")},
            {&c.insertNetwork,
             QStringLiteral("INSERT OR IGNORE INTO network_report (station, band, beacon, utc, "
                            "source, freq_dhz, offset_ms, snr_call, snr_100w, snr_10w, snr_1w, "
                            "snr_01w, heard) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")},
            {&c.insertStation, QStringLiteral("INSERT OR IGNORE INTO station (call) VALUES (?)")},
            {&c.selectStation, QStringLiteral("SELECT id, locator FROM station WHERE call = ?")},
            {&c.updateLocator, QStringLiteral("UPDATE station SET locator = ? WHERE id = ?")},
        };
        for (const auto& [query, sql] : statements) {
            if (!result.ok() || empty || (!writes && query != &c.lastVisit))
                break;
            query->setForwardOnly(true);
            if (!query->prepare(sql)) {
                result = failed(QStringLiteral("checking the tables"), query->lastError());
                // A missing table or column: not a history of this program.
                if (query->lastError().nativeErrorCode() == QLatin1String("1"))
                    result.outcome = StoreOutcome::Damaged;
            }
        }
        if (result.ok() && !empty)
            connection_ = std::move(connection);
    }
    if (!result.ok() || empty)
        QSqlDatabase::removeDatabase(connectionName_);
    return result;
}

void SqliteHistoryStore::closeFile() const {
    if (!connection_ && !QSqlDatabase::contains(connectionName_))
        return;
    if (connection_) {
        connection_->db.close();
        connection_.reset();
    }
    originIds_.clear();
    stationIds_.clear();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool SqliteHistoryStore::readyToRead() const {
    if (connection_ && access_ == Access::Read) {
        // The writer may have set the file aside and started another under the same name.
        struct stat st {};
        const bool same = ::stat(QFile::encodeName(path_).constData(), &st) == 0 &&
                          uint64_t(st.st_dev) == fileDevice_ && uint64_t(st.st_ino) == fileInode_;
        if (!same)
            closeFile();
    }
    if (!connection_) {
        const StoreResult result = openFile();
        error_ = result.error;
        return result.ok();
    }
    error_.clear();
    return true;
}

StoreResult SqliteHistoryStore::add(const SlotReport& report) {
    return addAll({report});
}

StoreResult SqliteHistoryStore::addAll(const std::vector<SlotReport>& reports) {
    return store(
        reports.size(), [&reports](size_t i) { return &reports[i]; }, nullptr);
}

StoreResult SqliteHistoryStore::addNetwork(const std::vector<NetworkReport>& reports, int* added) {
    std::vector<QString> locators;
    locators.reserve(reports.size());
    for (const NetworkReport& r : reports)
        locators.push_back(r.locator);
    int count = 0;
    addedNetwork_ = &count;
    const StoreResult result = store(
        reports.size(), [&reports](size_t i) { return &reports[i].report; }, &locators);
    addedNetwork_ = nullptr;
    if (added)
        *added = result.ok() ? count : 0;
    return result;
}

StoreResult SqliteHistoryStore::store(size_t count,
                                      const std::function<const SlotReport*(size_t)>& reportAt,
                                      const std::vector<QString>* locators) {
    for (size_t i = 0; i < count; ++i) {
        const SlotReport& report = *reportAt(i);
        if (!isValid(report) ||
            (!report.station.isEmpty() && report.source != ReportSource::SoundCard &&
             report.source != ReportSource::WavFile)) {
            error_ = QStringLiteral("a report of band %1, beacon %2, source %3 cannot be stored")
                         .arg(report.band)
                         .arg(report.beacon)
                         .arg(int(report.source));
            return StoreResult{StoreOutcome::Invalid, error_};
        }
    }
    if (access_ == Access::Read) {
        error_ = QStringLiteral("the history was opened for reading");
        return StoreResult{StoreOutcome::Invalid, error_};
    }
    if (!connection_) {
        const StoreResult opened = openFile();
        if (!opened.ok()) {
            error_ = opened.error;
            return opened;
        }
    }
    Connection& c = *connection_;
    if (!c.begin.exec()) {
        const StoreResult result = failed(QStringLiteral("starting to store"), c.begin.lastError());
        error_ = result.error;
        return result;
    }
    const QHash<QString, qint64> knownOrigins = originIds_;
    const QHash<QString, StationRow> knownStations = stationIds_;
    StoreResult result;
    for (size_t i = 0; i < count; ++i) {
        const SlotReport& report = *reportAt(i);
        if (report.station.isEmpty())
            result = insert(report);
        else
            result = insertNetwork(report, locators ? (*locators)[i] : QString());
        if (!result.ok())
            break;
    }
    if (result.ok() && !c.commit.exec())
        result = failed(QStringLiteral("storing"), c.commit.lastError());
    if (!result.ok()) {
        c.rollback.exec();
        originIds_ = knownOrigins; // names added in the lost transaction are gone again
        stationIds_ = knownStations;
    }
    error_ = result.error;
    return result;
}

StoreResult SqliteHistoryStore::insert(const SlotReport& report) {
    Connection& c = *connection_;
    QVariant origin(QMetaType::fromType<qlonglong>());
    if (!report.sourceName.isEmpty()) {
        auto known = originIds_.constFind(report.sourceName);
        if (known == originIds_.constEnd()) {
            c.insertOrigin.addBindValue(report.sourceName);
            if (!c.insertOrigin.exec())
                return failed(QStringLiteral("storing the source's name"),
                              c.insertOrigin.lastError());
            c.selectOrigin.addBindValue(report.sourceName);
            if (!c.selectOrigin.exec() || !c.selectOrigin.next())
                return failed(QStringLiteral("storing the source's name"),
                              c.selectOrigin.lastError());
            known = originIds_.insert(report.sourceName, c.selectOrigin.value(0).toLongLong());
            c.selectOrigin.finish();
        }
        origin = qlonglong(*known);
    }
    int heard = 0;
    for (int d = 0; d < kDashCount; ++d)
        heard |= report.heard[size_t(d)] ? 1 << d : 0;
    QSqlQuery& q = c.insertReport;
    q.addBindValue(int(report.source));
    q.addBindValue(report.band);
    q.addBindValue(report.beacon);
    q.addBindValue(qlonglong(report.slotStartUtc));
    q.addBindValue(origin);
    q.addBindValue(nullable(tenthsOf(report.frequencyHz)));
    q.addBindValue(nullable(wholeOf(report.offsetMs)));
    q.addBindValue(nullable(tenthsOf(report.snrCallDb)));
    for (int d = 0; d < kDashCount; ++d)
        q.addBindValue(nullable(tenthsOf(report.snrDashDb[size_t(d)])));
    q.addBindValue(heard);
    const bool stacked = report.stackVisits > 0;
    const QVariant none(QMetaType::fromType<qlonglong>());
    q.addBindValue(stacked ? QVariant(report.stackVisits) : none);
    q.addBindValue(stacked ? nullable(tenthsOf(report.stackSnr100wDb)) : none);
    q.addBindValue(stacked ? QVariant(report.stackHeard100w ? 1 : 0) : none);
    q.addBindValue(shareReceived_ && report.isReceived() ? QVariant(0) : none);
    if (!q.exec())
        return failed(QStringLiteral("storing"), q.lastError());
    return StoreResult{};
}

StoreResult SqliteHistoryStore::insertNetwork(const SlotReport& report, const QString& locator) {
    Connection& c = *connection_;
    auto known = stationIds_.find(report.station);
    if (known == stationIds_.end()) {
        c.insertStation.addBindValue(report.station);
        if (!c.insertStation.exec())
            return failed(QStringLiteral("storing the station"), c.insertStation.lastError());
        c.selectStation.addBindValue(report.station);
        if (!c.selectStation.exec() || !c.selectStation.next())
            return failed(QStringLiteral("storing the station"), c.selectStation.lastError());
        known = stationIds_.insert(report.station, StationRow{c.selectStation.value(0).toLongLong(),
                                                              c.selectStation.value(1).toString()});
        c.selectStation.finish();
    }
    if (!locator.isEmpty() && locator != known->locator) {
        c.updateLocator.addBindValue(locator);
        c.updateLocator.addBindValue(known->id);
        if (!c.updateLocator.exec())
            return failed(QStringLiteral("storing the station"), c.updateLocator.lastError());
        known->locator = locator;
    }
    int heard = 0;
    for (int d = 0; d < kDashCount; ++d)
        heard |= report.heard[size_t(d)] ? 1 << d : 0;
    QSqlQuery& q = c.insertNetwork;
    q.addBindValue(known->id);
    q.addBindValue(report.band);
    q.addBindValue(report.beacon);
    q.addBindValue(qlonglong(report.slotStartUtc));
    q.addBindValue(int(report.source));
    q.addBindValue(nullable(tenthsOf(report.frequencyHz)));
    q.addBindValue(nullable(wholeOf(report.offsetMs)));
    q.addBindValue(nullable(tenthsOf(report.snrCallDb)));
    for (int d = 0; d < kDashCount; ++d)
        q.addBindValue(nullable(tenthsOf(report.snrDashDb[size_t(d)])));
    q.addBindValue(heard);
    if (!q.exec())
        return failed(QStringLiteral("storing"), q.lastError());
    if (addedNetwork_)
        *addedNetwork_ += q.numRowsAffected();
    return StoreResult{};
}

std::vector<SlotReport> SqliteHistoryStore::waitingToShare(int limit) const {
    std::vector<SlotReport> reports;
    if (!readyToRead() || !connection_ || connection_->version < 2)
        return reports;
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM report WHERE shared = 0 "
                             "ORDER BY utc, band, beacon, source LIMIT ?")
                  .arg(ownColumns(connection_->version)));
    q.addBindValue(std::max(0, limit));
    if (!q.exec()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return reports;
    }
    const QHash<qint64, QString> origins = originNames();
    while (q.next())
        reports.push_back(reportFromRow(q, origins));
    return reports;
}

StoreResult SqliteHistoryStore::markShared(const std::vector<SlotReport>& reports) {
    if (access_ == Access::Read || reports.empty())
        return StoreResult{};
    if (!connection_) {
        const StoreResult opened = openFile();
        if (!opened.ok())
            return opened;
    }
    Connection& c = *connection_;
    if (!c.begin.exec())
        return failed(QStringLiteral("starting to store"), c.begin.lastError());
    QSqlQuery q(c.db);
    q.prepare(QStringLiteral("UPDATE report SET shared = 1 WHERE source = ? AND band = ? AND "
                             "beacon = ? AND utc = ? AND shared = 0"));
    for (const SlotReport& r : reports) {
        q.addBindValue(int(r.source));
        q.addBindValue(r.band);
        q.addBindValue(r.beacon);
        q.addBindValue(qlonglong(r.slotStartUtc));
        if (!q.exec()) {
            const StoreResult result = failed(QStringLiteral("storing"), q.lastError());
            c.rollback.exec();
            return result;
        }
    }
    if (!c.commit.exec()) {
        const StoreResult result = failed(QStringLiteral("storing"), c.commit.lastError());
        c.rollback.exec();
        return result;
    }
    return StoreResult{};
}

int64_t SqliteHistoryStore::countWaitingToShare() const {
    if (!readyToRead())
        return -1;
    if (!connection_ || connection_->version < 2)
        return 0;
    QSqlQuery q(connection_->db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM report WHERE shared = 0")) || !q.next()) {
        error_ = failed(QStringLiteral("counting"), q.lastError()).error;
        return -1;
    }
    return q.value(0).toLongLong();
}

QHash<qint64, QString> SqliteHistoryStore::originNames() const {
    QHash<qint64, QString> names;
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT id, name FROM origin"))) {
        while (q.next())
            names.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    return names;
}

bool SqliteHistoryStore::forEachReport(const ReportQuery& query,
                                       const std::function<bool(const SlotReport&)>& visit) const {
    if (!readyToRead())
        return false;
    if (!connection_)
        return true; // no file yet
    if (query.fromUtc >= query.toUtc)
        return true;
    const std::vector<int> bands = query.band >= 0 && query.band < kBandCount
                                       ? std::vector<int>{query.band}
                                       : range(kBandCount);
    // Listing every band and beacon lets SQLite seek each (source, band, beacon)
    // range of the primary key straight to the first slot of the query.
    const QString own =
        QStringLiteral("SELECT %1 FROM report WHERE source IN (%2) AND band IN (%3) AND "
                       "beacon IN (%4) AND utc >= ? AND utc < ?")
            .arg(ownColumns(connection_->version), joined(sourcesOf(query.reception)),
                 joined(bands), joined(range(kBeaconCount)));
    // Other stations' reports are all received ones, and a file of version 1 has none.
    const bool withOwn = query.stations != Stations::Others;
    const bool withOthers = query.stations != Stations::Own &&
                            query.reception == Reception::Received && connection_->version >= 2;
    const QString others =
        QStringLiteral("SELECT %1 FROM network_report n JOIN station s ON s.id = n.station "
                       "WHERE n.utc >= ? AND n.utc < ? AND n.band IN (%2)")
            .arg(kNetworkColumns, joined(bands));
    QString sql;
    if (withOwn && !withOthers)
        sql = own + (query.inTimeOrder ? QStringLiteral(" ORDER BY utc, band, source")
                                       : QStringLiteral(" ORDER BY source, band, beacon, utc"));
    else if (withOthers)
        // By slot start, band, source, station (columns 4, 2, 1, 17); own reports first.
        sql = (withOwn ? own + QStringLiteral(" UNION ALL ") : QString()) + others +
              QStringLiteral(" ORDER BY 4, 2, 1, 17");
    else
        return true;
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int part = 0; part < int(withOwn) + int(withOthers); ++part) {
        q.addBindValue(qlonglong(query.fromUtc));
        q.addBindValue(qlonglong(query.toUtc));
    }
    if (!q.exec()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return false;
    }
    const QHash<qint64, QString> origins = originNames();
    while (q.next()) {
        if (!visit(reportFromRow(q, origins)))
            return true;
    }
    if (q.lastError().isValid()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return false;
    }
    return true;
}

LastVisits SqliteHistoryStore::lastVisits(Reception reception) const {
    LastVisits visits;
    if (!readyToRead() || !connection_)
        return visits;
    const QHash<qint64, QString> origins = originNames();
    QSqlQuery& q = connection_->lastVisit;
    for (int source : sourcesOf(reception)) {
        for (int band = 0; band < kBandCount; ++band) {
            for (int beacon = 0; beacon < kBeaconCount; ++beacon) {
                q.addBindValue(source);
                q.addBindValue(band);
                q.addBindValue(beacon);
                if (!q.exec()) {
                    error_ = failed(QStringLiteral("reading"), q.lastError()).error;
                    return LastVisits{};
                }
                if (q.next()) {
                    std::optional<SlotReport>& visit = visits[size_t(band)][size_t(beacon)];
                    SlotReport report = reportFromRow(q, origins);
                    if (!visit || report.slotStartUtc > visit->slotStartUtc)
                        visit = std::move(report);
                }
                q.finish();
            }
        }
    }
    return visits;
}

bool SqliteHistoryStore::hoursOfDay(const HoursQuery& query, HoursTable& table) const {
    table = HoursTable{};
    if (!readyToRead())
        return false;
    if (!connection_ || query.fromUtc >= query.toUtc || query.band < 0 || query.band >= kBandCount)
        return true;
    // Every beacon listed: SQLite seeks each (source, band, beacon) range of the
    // primary key straight to the span's first slot.
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT beacon, (utc % 86400) / 3600 AS hour, COUNT(*), "
                             "SUM(heard & 1) FROM report WHERE source IN (%1) AND band = ? AND "
                             "beacon IN (%2) AND utc >= ? AND utc < ? GROUP BY beacon, hour")
                  .arg(joined(sourcesOf(query.reception)), joined(range(kBeaconCount))));
    q.addBindValue(query.band);
    q.addBindValue(qlonglong(query.fromUtc));
    q.addBindValue(qlonglong(query.toUtc));
    if (!q.exec()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return false;
    }
    while (q.next()) {
        const int beacon = q.value(0).toInt();
        const int hour = q.value(1).toInt();
        if (beacon < 0 || beacon >= kBeaconCount || hour < 0 || hour >= 24)
            continue;
        HourCell& cell = table[size_t(beacon)][size_t(hour)];
        cell.visits = q.value(2).toInt();
        cell.heard = q.value(3).toInt();
    }
    if (q.lastError().isValid()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return false;
    }
    error_.clear();
    return true;
}

double SqliteHistoryStore::medianSnr100w(const HoursQuery& query, int beacon, int hour) const {
    if (!readyToRead() || !connection_ || query.fromUtc >= query.toUtc || beacon < 0 ||
        beacon >= kBeaconCount || hour < 0 || hour >= 24)
        return SlotReport::kNone;
    // The heard visits' SNRs in order, numbered, with their count beside: the
    // middle one (or two) picked by number.
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
                  "WITH heard AS (SELECT snr_100w AS snr FROM report WHERE source IN (%1) AND "
                  "band = ? AND beacon = ? AND utc >= ? AND utc < ? AND (utc % 86400) / 3600 = ? "
                  "AND heard & 1 AND snr_100w IS NOT NULL), "
                  "ranked AS (SELECT snr, ROW_NUMBER() OVER (ORDER BY snr) AS i, "
                  "COUNT(*) OVER () AS n FROM heard) "
                  "SELECT AVG(snr) FROM ranked WHERE i IN ((n + 1) / 2, (n + 2) / 2)")
                  .arg(joined(sourcesOf(query.reception))));
    q.addBindValue(query.band);
    q.addBindValue(beacon);
    q.addBindValue(qlonglong(query.fromUtc));
    q.addBindValue(qlonglong(query.toUtc));
    q.addBindValue(hour);
    if (!q.exec() || !q.next()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return SlotReport::kNone;
    }
    const QVariant median = q.value(0);
    return median.isNull() ? SlotReport::kNone : median.toDouble() / 10.0;
}

int64_t SqliteHistoryStore::count(Reception reception) const {
    if (!readyToRead())
        return -1;
    if (!connection_)
        return 0;
    QSqlQuery q(connection_->db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM report WHERE source IN (%1)")
                    .arg(joined(sourcesOf(reception)))) ||
        !q.next()) {
        error_ = failed(QStringLiteral("counting"), q.lastError()).error;
        return -1;
    }
    return q.value(0).toLongLong();
}

int64_t SqliteHistoryStore::countNetwork() const {
    if (!readyToRead())
        return -1;
    if (!connection_ || connection_->version < 2)
        return 0;
    QSqlQuery q(connection_->db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM network_report")) || !q.next()) {
        error_ = failed(QStringLiteral("counting"), q.lastError()).error;
        return -1;
    }
    return q.value(0).toLongLong();
}

std::vector<NetworkStation> SqliteHistoryStore::stationsHeard(int band, int beacon, int64_t fromUtc,
                                                              int64_t toUtc) const {
    std::vector<NetworkStation> stations;
    if (!readyToRead() || !connection_ || connection_->version < 2)
        return stations;
    // The best level each station heard the beacon at in the range, and when last.
    QSqlQuery q(connection_->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT s.call, s.locator, max(CASE WHEN n.heard & 15 = 15 THEN 3 "
                             "WHEN n.heard & 7 = 7 THEN 2 "
                             "WHEN n.heard & 3 = 3 THEN 1 WHEN n.heard & 1 = 1 THEN 0 ELSE -1 "
                             "END), max(n.utc) FROM network_report n JOIN station s ON "
                             "s.id = n.station WHERE n.utc >= ? AND n.utc < ? AND n.band = ? AND "
                             "n.beacon = ? GROUP BY n.station ORDER BY s.call"));
    q.addBindValue(qlonglong(fromUtc));
    q.addBindValue(qlonglong(toUtc));
    q.addBindValue(band);
    q.addBindValue(beacon);
    if (!q.exec()) {
        error_ = failed(QStringLiteral("reading"), q.lastError()).error;
        return stations;
    }
    while (q.next())
        stations.push_back(NetworkStation{q.value(0).toString(), q.value(1).toString(),
                                          q.value(2).toInt(), q.value(3).toLongLong()});
    return stations;
}

} // namespace beacons
