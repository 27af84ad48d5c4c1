#pragma once
// Keeps reports flowing into the history database through trouble; used by the
// recorder's thread for live reports.
//
// - While another program holds the database's write lock (a backup, a
//   query tool in a long transaction), reports wait in memory, in the order
//   they came, and are stored when the lock is released. Only when more than
//   Options::maxWaiting wait are the oldest given up (counted as not stored).
// - A file that is not a usable history (not a database, corrupt) is set aside
//   beside it under a new name, with its -wal and -shm files, never deleted,
//   and a new history is started: one warning each time.
// - A history of a newer Beacons is no damage: it is left exactly as it is,
//   and reports are counted as not stored while this version runs.
// - While the file or its folder cannot be written (full disk, read-only
//   folder), each report is counted as not stored. Every later report tries
//   again, so storing resumes by itself when the trouble ends.
// - One warning per episode of trouble: the first report not stored warns;
//   the next warning comes only after storing has worked without a failure
//   for Options::settleSeconds. A disk that is nearly full fails, frees the
//   log and stores again in turns, and must not warn at every turn.

#include "Clock.h"
#include "SqliteHistoryStore.h"

#include <deque>
#include <functional>

namespace beacons {

// The name under which a damaged database is kept: "<path>.damaged-" followed by
// the UTC time as YYYYMMDDTHHMMSS, then "-2", "-3", ... when that name is taken.
QString damagedFileName(const QString& databasePath, int64_t utcSeconds);

// Renames the database and its -wal and -shm files (where present) to
// damagedFileName. Returns the new name of the database, or empty text with
// *error set when the database could not be renamed.
QString setDamagedFileAside(const QString& databasePath, int64_t utcSeconds, QString* error);

class HistoryWriter {
public:
    struct Listener {
        std::function<void(const QString& text)> warning;    // a text for the user
        std::function<void(int count)> notStoredChanged;     // reports not stored so far
        std::function<void(const QString& keptAs)> setAside; // a damaged file was renamed
        std::function<void(int count)> waitingChanged;       // reports waiting for the lock
    };

    struct Options {
        // How long one attempt waits for another connection's lock (ms, 0 and up).
        int busyTimeoutMs = SqliteHistoryStore::kDefaultBusyTimeoutMs;
        // Reports kept while the database is locked (1 and up); 8640 is a day
        // of one report every 10-second slot, some 2 MB.
        int maxWaiting = 8640;
        // How long storing must work before trouble counts as over, and a new
        // failure warns again (s, 0 and up).
        int64_t settleSeconds = 10 * 60;
    };

    // databasePath: the history file; clock: gives the time in the name of a
    // damaged file and measures how long storing has worked (null: the system
    // clock).
    HistoryWriter(QString databasePath, const Clock* clock, Listener listener);
    HistoryWriter(QString databasePath, const Clock* clock, Listener listener, Options options);

    // Stores one report after those still waiting, opening the database on
    // first use. True when it and every report before it are stored; false
    // when it waits for the lock or was not stored.
    bool write(const SlotReport& report);
    // Tries again to store the reports waiting for the lock, in order. True
    // when none wait any more.
    bool storeWaiting();
    // Gives the waiting reports up (close-down while the lock is still held):
    // they are counted as not stored.
    void dropWaiting();
    int waiting() const { return int(waiting_.size()); }
    // Marks this station's received reports stored from now on as waiting
    // for the sharing broker (SqliteHistoryStore::setShareReceived).
    void setShareReceived(bool on) { store_.setShareReceived(on); }
    // Reports that could not be stored since this writer was made.
    int notStored() const { return notStored_; }
    const QString& databasePath() const { return store_.path(); }

private:
    StoreResult setAsideAndRetry(const SlotReport& report, const QString& why);
    void stored();
    void notStored(const StoreResult& result, int count = 1);
    // Tells the listener the number waiting when it differs from what it was last told.
    void waitingChanged() const;
    void warn(const QString& text) const;
    int64_t nowUtc() const;

    SqliteHistoryStore store_;
    SystemClock systemClock_;
    const Clock* clock_;
    Listener listener_;
    Options options_;
    std::deque<SlotReport> waiting_; // oldest first
    mutable int reportedWaiting_ = 0;
    int notStored_ = 0;
    bool troubled_ = false;      // a warning stands for the current episode of trouble
    int64_t lastFailureUtc_ = 0; // s since 1970, when a report was last not stored
};

} // namespace beacons
