#pragma once
// Keeps reports flowing into the history database through trouble; used by the
// recorder's thread for live reports and directly by batch analysis.
//
// - A file that is not a usable history (not a database, corrupt, of a newer
//   schema than this program knows) is set aside beside it under a new name,
//   with its -wal and -shm files, never deleted, and a new history is started:
//   one warning each time.
// - While the file or its folder cannot be written (full disk, read-only
//   folder, locked by another program), each report is counted as not stored,
//   with one warning when the trouble begins. Every later report tries again,
//   so storing resumes by itself when the trouble ends.

#include "Clock.h"
#include "SqliteHistoryStore.h"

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
    };

    // databasePath: the history file; clock: gives the time in the name of a
    // damaged file (null: the system clock).
    HistoryWriter(QString databasePath, const Clock* clock, Listener listener);

    // Stores one report, opening the database on first use. True when stored.
    bool write(const SlotReport& report);
    // Reports that could not be stored since this writer was made.
    int notStored() const { return notStored_; }
    const QString& databasePath() const { return store_.path(); }

private:
    StoreResult setAsideAndRetry(const SlotReport& report, const QString& why);
    void notStored(const StoreResult& result);
    void warn(const QString& text) const;

    SqliteHistoryStore store_;
    SystemClock systemClock_;
    const Clock* clock_;
    Listener listener_;
    int notStored_ = 0;
    bool troubled_ = false; // a warning about unwritable storage stands
};

} // namespace beacons
