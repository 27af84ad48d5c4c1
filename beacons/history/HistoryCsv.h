#pragma once
// The history as CSV for scripts and spreadsheets: one line per report, in
// order of slot start, then band. Scripts rely on the columns: never reorder,
// rename or remove one; a later column goes at the end.
//
// File: UTF-8 (callsigns and sources are ASCII), lines end in LF, the first
// line is the header
//   utc,band_mhz,beacon,source,frequency_hz,offset_ms,snr_call_db,snr_100w_db,
//   snr_10w_db,snr_1w_db,snr_01w_db,heard_100w,heard_10w,heard_1w,heard_01w,level_w,
//   station,stack_visits,stack_snr_100w_db,stack_heard_100w
// (one line), then one line per report with these fields:
//   utc           slot start, UTC: 2026-01-01T12:00:00Z
//   band_mhz      14, 18, 21, 24 or 28
//   beacon        callsign, e.g. 4U1UN
//   source        soundcard, wav (a recording analysed), simulated, or played
//                 (a recording played as the window's input)
//   frequency_hz  audio frequency of the carrier found, Hz with one decimal
//                 (800.3); empty when no carrier was found
//   offset_ms     keying found minus keying expected, whole ms, positive when
//                 later (-120); empty when no keying was found
//   snr_call_db   SNR of the callsign, dB in 2500 Hz with one decimal (-3.5);
//                 empty where there is no estimate
//   snr_100w_db .. snr_01w_db   SNR of the 100 W, 10 W, 1 W and 0.1 W dash, likewise
//   heard_100w .. heard_01w     1 when that dash was heard, else 0
//   level_w       weakest dash heard in sequence from the 100 W one: 100, 10,
//                 1 or 0.1 (watts); 0 when not even the 100 W dash was heard
//   station       the callsign of the station that heard it; empty for this
//                 station's own reports
//   stack_visits  visits of the beacon combined by stacking (2 and up); empty
//                 when none were combined, and then so are the next two
//   stack_snr_100w_db  SNR of the 100 W dash over those visits, dB with one
//                 decimal; empty where there is no estimate
//   stack_heard_100w   1 when the 100 W dash was heard over those visits, else 0
// No field holds a comma or a quote, so none is quoted. Values are rounded as
// the history keeps them (ReportUnits.h), so an export of stored and of live
// reports reads the same.

#include "HistoryStore.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace beacons {

// The header line, with its line end.
QByteArray historyCsvHeader();
// One report's line, with its line end.
QByteArray historyCsvLine(const SlotReport& report);

struct ExportResult {
    bool ok = false;
    int64_t reports = 0; // lines written after the header
    QString error;       // why nothing was written, for the user; empty on success
    // The failure lies with the history (missing, unreadable, or the very file
    // the CSV was to replace), not with writing the CSV.
    bool inputRefused = false;
};

// Writes the reports of query (a range of slot starts, one reception) to
// csvPath as OutputFile writes a file: a regular file appears complete or not
// at all (a file already there is replaced only on success); a pipe, a device
// or "-" (standard output) is written in place. Setting *cancel stops the
// export, leaving no regular file; waitingForReader is called when csvPath is
// a pipe that no program reads yet, before the export waits for one.
ExportResult exportHistoryCsv(const HistoryStore& store, const ReportQuery& query,
                              const QString& csvPath, const std::atomic<bool>* cancel = nullptr,
                              const std::function<void()>& waitingForReader = {});

// The same from a database file: what the command line and the export dialog
// call. Reports with slot start in [fromUtc, toUtc) (seconds since 1970 UTC);
// simulated reports instead of received ones when asked; this station's own,
// other stations' or both as stations says. A missing or
// unreadable database is an error, and so is a CSV path that is the database
// or one of its companion files (-wal, -shm, -journal) under any name: nothing
// is written.
ExportResult exportHistoryCsv(const QString& databasePath, int64_t fromUtc, int64_t toUtc,
                              Reception reception, const QString& csvPath,
                              const std::atomic<bool>* cancel = nullptr,
                              const std::function<void()>& waitingForReader = {},
                              Stations stations = Stations::Own);

// Whether path names the history database at databasePath or one of the
// files SQLite keeps beside it, under any name (hard or symbolic links).
bool isHistoryFile(const QString& path, const QString& databasePath);

} // namespace beacons
