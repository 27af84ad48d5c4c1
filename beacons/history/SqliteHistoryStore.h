#pragma once
// The history kept in an SQLite file through Qt SQL (driver QSQLITE); the
// file's layout is written out in HistorySchema.h.
//
// Each report is one transaction. The journal is a write-ahead log with
// synchronous=NORMAL: a commit writes the log without waiting for the disk,
// so storing costs well under a millisecond; a power cut may lose the last
// reports, never the file. Readers (the views, an export) read while the
// writer writes.
//
// A store is used by the thread that opened it (a Qt SQL connection belongs
// to one thread); each thread opens a store of its own on the same file.
//
// A store opened for reading never creates, migrates or repairs the file: a
// missing file reads as an empty history, and when the writer has set a
// damaged file aside and started a new one, the reader notices at its next
// query and reads the new one.

#include "HistoryStore.h"

#include <QHash>
#include <QSqlDatabase>
#include <memory>
#include <vector>

namespace beacons {

class SqliteHistoryStore : public HistoryStore {
public:
    enum class Access { Write, Read };

    // How long a statement waits for another connection's lock before it
    // fails Busy (ms): long enough for any other writer's transaction.
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    // databasePath: the database file, e.g. <data folder>/history.sqlite;
    // busyTimeoutMs: see kDefaultBusyTimeoutMs (0 and up).
    explicit SqliteHistoryStore(QString databasePath, Access access = Access::Write,
                                int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SqliteHistoryStore() override;
    SqliteHistoryStore(const SqliteHistoryStore&) = delete;
    SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

    // Opens the file. Writing: creates the folder and the file where missing
    // and brings the schema up to date. Reading: a missing file is no error.
    // Damaged: the file is not a history this program can use (the caller may
    // set it aside); NewerVersion: a newer Beacons wrote it (nothing here
    // writes to it); Unwritable or Busy: it cannot be opened or written now.
    StoreResult open();
    void close();
    bool isOpen() const;
    const QString& path() const { return path_; }

    StoreResult add(const SlotReport& report) override;
    // Several reports in one transaction (a recording analysed, a generated history).
    StoreResult addAll(const std::vector<SlotReport>& reports);
    // Other stations' reports (station set, sound card or recording) in one
    // transaction, with the locator each station sent; *added (when given)
    // gets how many were new, copies of reports kept already being dropped.
    StoreResult addNetwork(const std::vector<NetworkReport>& reports, int* added = nullptr);

    // Sharing through the broker. While on, this station's received reports
    // stored here are marked as waiting for the broker (HistorySchema.h,
    // column shared); the mark is kept in the file until markShared().
    void setShareReceived(bool on) { shareReceived_ = on; }
    bool shareReceived() const { return shareReceived_; }
    // Up to limit reports waiting for the broker, oldest slot first.
    std::vector<SlotReport> waitingToShare(int limit) const;
    // Marks reports (by source, band, beacon and slot start) as acknowledged.
    StoreResult markShared(const std::vector<SlotReport>& reports);
    // Number waiting for the broker; -1 when the history cannot be read.
    int64_t countWaitingToShare() const;

    bool forEachReport(const ReportQuery& query,
                       const std::function<bool(const SlotReport&)>& visit) const override;
    LastVisits lastVisits(Reception reception) const override;
    // One grouped query: the database counts visits and heard by beacon and hour.
    bool hoursOfDay(const HoursQuery& query, HoursTable& table) const override;
    // The middle one or two of the beacon's SNRs in that hour, in order, from
    // the database: only that beacon's span of the primary key is read.
    double medianSnr100w(const HoursQuery& query, int beacon, int hour) const override;
    QString error() const override { return error_; }

    // Number of this station's reports of one reception; -1 when the history
    // cannot be read.
    int64_t count(Reception reception) const;
    // Number of other stations' reports; -1 when the history cannot be read.
    int64_t countNetwork() const;
    // The other stations that reported beacon 0..17 on band 0..4 with slot
    // start in [fromUtc, toUtc), by callsign, each with its best level.
    std::vector<NetworkStation> stationsHeard(int band, int beacon, int64_t fromUtc,
                                              int64_t toUtc) const;

private:
    struct Connection;

    StoreResult openFile() const;
    // name: the file's path, or a file: URI when options allow one.
    StoreResult connectTo(const QString& name, const QString& options) const;
    void closeFile() const;
    bool readyToRead() const;
    StoreResult store(size_t count, const std::function<const SlotReport*(size_t)>& reportAt,
                      const std::vector<QString>* locators);
    StoreResult insert(const SlotReport& report);
    StoreResult insertNetwork(const SlotReport& report, const QString& locator);
    QHash<qint64, QString> originNames() const;

    QString path_;
    Access access_;
    int busyTimeoutMs_;
    QString connectionName_;
    // Opened on demand by readers, hence changed by const queries.
    mutable std::unique_ptr<Connection> connection_;
    mutable QHash<QString, qint64> originIds_; // names already in table origin
    struct StationRow {
        qint64 id = 0;
        QString locator;
    };
    mutable QHash<QString, StationRow> stationIds_; // callsigns already in table station
    bool shareReceived_ = false;
    int* addedNetwork_ = nullptr; // counts new network reports during addNetwork()
    mutable QString error_;
    // The file opened (device, inode): a reader reopens when the path names another.
    mutable uint64_t fileDevice_ = 0;
    mutable uint64_t fileInode_ = 0;
};

} // namespace beacons
