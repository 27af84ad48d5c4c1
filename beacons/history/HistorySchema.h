#pragma once
// The history database's schema and the steps that bring an older file up to
// date. The version is kept in the file's header (PRAGMA user_version): 0 is a
// new, empty file. Each step lifts the schema from version - 1 to version in
// one transaction, so that a failed step leaves the file as it was; a later
// version appends its step to the list and changes nothing before it.
//
// Version 1, file history.sqlite, journal mode WAL:
//
// Table report, WITHOUT ROWID, primary key (source, band, beacon, utc): one row
// per report; a second report of the same slot, band and beacon from the same
// source replaces the first.
//   source     INTEGER NOT NULL  0 sound card, 1 WAV recording analysed, 2 simulated
//                                receiver, 3 a recording played as the input
//   band       INTEGER NOT NULL  0..4: 14.100, 18.110, 21.150, 24.930, 28.200 MHz
//   beacon     INTEGER NOT NULL  0..17, the order of the beacon table (0 4U1UN .. 17 YV5B)
//   utc        INTEGER NOT NULL  slot start, seconds since 1970-01-01T00:00:00Z
//   origin     INTEGER           origin.id of the sound card's name or the recording's
//                                path; NULL: none given
//   freq_dhz   INTEGER           audio frequency of the carrier found, tenths of Hz;
//                                NULL: no carrier found
//   offset_ms  INTEGER           keying found minus keying expected, ms, positive when
//                                later; NULL: no keying found
//   snr_call   INTEGER           SNR of the callsign, tenths of dB in 2500 Hz;
//                                NULL: no estimate
//   snr_100w   INTEGER           SNR of the 100 W dash, tenths of dB; NULL: no estimate
//   snr_10w    INTEGER           the 10 W dash, likewise
//   snr_1w     INTEGER           the 1 W dash, likewise
//   snr_01w    INTEGER           the 0.1 W dash, likewise
//   heard      INTEGER NOT NULL  dashes heard, one bit each: bit 0 the 100 W dash,
//                                bit 1 10 W, bit 2 1 W, bit 3 0.1 W
// The level heard is not stored: it follows from `heard`.
//
// Table origin: each audio source's name, kept once.
//   id         INTEGER PRIMARY KEY
//   name       TEXT NOT NULL UNIQUE  sound card name or recording path
//
// Version 2 adds (an upgraded file keeps every report; the new columns are
// NULL in the reports it had):
//
// Table report, further columns:
//   stack_visits      INTEGER  visits of the beacon combined (stacking); NULL: none
//   stack_snr_100w    INTEGER  SNR of the 100 W dash over them, tenths of dB; NULL: no estimate
//   stack_heard_100w  INTEGER  1 when the 100 W dash was heard over them, else 0; NULL: none
//   shared            INTEGER  NULL: not to be shared (sharing off, not received);
//                              0: waiting for the broker's acknowledgement; 1: acknowledged
// Index report_unshared (utc, band, beacon, source) WHERE shared = 0: the
// reports waiting for the broker, oldest first; holds only those.
//
// Table station: the other stations whose reports came through the broker.
//   id         INTEGER PRIMARY KEY
//   call       TEXT NOT NULL UNIQUE  callsign (checked: A-Z 0-9 /)
//   locator    TEXT                  six-character locator last sent; NULL: none known
//
// Table network_report, WITHOUT ROWID, primary key (station, band, beacon, utc):
// other stations' reports, one per station, slot, band and beacon: a second
// copy (a message sent twice) is dropped. This station's own reports never
// go here; those of the simulated receiver never come from the network.
//   station    INTEGER NOT NULL  station.id
//   band, beacon, utc, freq_dhz, offset_ms, snr_call, snr_100w .. snr_01w, heard:
//              as in report
//   source     INTEGER NOT NULL  0 sound card, 1 recording analysed
// Index network_report_time (utc, band, beacon): who heard a beacon lately.
//
// Besides the small report_unshared, the primary key is the only index of
// report, and serves every view: a beacon's last visit on a band is the end of
// its (source, band, beacon) range, a band's timeline a range of utc within
// its 18 such ranges, and an export by time reads those ranges and sorts them.
// Small integers keep a row short: a year of reports (3.15 million) takes
// about 36 bytes each on disk.

#include "HistoryStore.h"

#include <QSqlDatabase>
#include <QStringList>
#include <vector>

namespace beacons {

struct SchemaStep {
    int version;            // the version this step brings the schema to (1, 2, ...)
    QStringList statements; // SQL run in order inside the step's transaction
};

// The steps of this program, in order; the last one's version is the newest
// schema this program knows.
const std::vector<SchemaStep>& historySchemaSteps();
int historySchemaVersion();

// Brings an open database from its version up to steps.back().version. A file
// of a newer version than the steps know is reported NewerVersion and left
// alone; one whose tables clash with a step, Damaged; a file that cannot be
// written, Unwritable (Busy while another connection holds the write lock).
StoreResult migrateHistorySchema(QSqlDatabase& db, const std::vector<SchemaStep>& steps);

// What is said of a history of schema version `version` (> newest, the
// newest version this program knows): outcome NewerVersion.
StoreResult newerHistory(int version, int newest);

// How an SQLite error of the Qt driver counts: Damaged for a file that is not
// a database or is corrupt; Busy while another connection holds the lock;
// Unwritable for the rest of the file's surroundings (full, read-only, I/O
// errors).
StoreOutcome classifySqliteError(const QString& nativeErrorCode);
// Whether the error says the file is no SQLite database at all (its header is
// not one), as opposed to a database with damaged pages.
bool isNotADatabaseError(const QString& nativeErrorCode);

} // namespace beacons
