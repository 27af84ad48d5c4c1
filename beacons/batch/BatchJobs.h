#pragma once
// The jobs the program runs from the command line without a window or a sound
// server: analysing a recording (--analyse) and exporting the history
// (--export-history). Each writes what it says for the user to the two
// streams and returns the program's exit status:
//   0  done
//   1  the results could not be written (nothing half-written is left in a
//      regular file; a pipe or device keeps what it was given)
//   2  the input cannot be used: a recording that cannot be read, a history
//      that cannot be read, an output that is one of the inputs (the same
//      file under any name); nothing is written
//   3  (--publish) the sharing broker could not be reached, or acknowledged
//      nothing, for the time allowed: the reports not acknowledged wait in
//      the history given with --history
// Outputs are written as OutputFile writes them ("-" is standard output; then
// everything else the job says goes to standard error, so that standard
// output holds the CSV alone).

#include "CommandLine.h"
#include "RecordingReader.h"
#include "SlotReport.h"

#include <functional>
#include <vector>

class QTextStream;

namespace beacons {

class IqRecordingReader;

// Runs the detector over a recording as it is read, as fast as the reader
// gives it (the same reports live detection gives for the same audio, and the
// same as BeaconDetector's analyseRecording() of the whole recording), on
// band 0..4 with the analyser centre at centreHz. Calls onReport as each
// slot is reported, and returns the reports in slot order; *samples (when
// given) gets the number of 8000 Hz samples analysed. Stops where the reader
// stops: the caller asks reader.error() whether it read to the end.
std::vector<SlotReport> analyseRecording(RecordingReader& reader, int band, int centreHz,
                                         ReportSource source, const QString& sourceName,
                                         const std::function<void(const SlotReport&)>& onReport,
                                         qint64* samples = nullptr);

// The same over an I/Q recording: one detector per beacon band inside its
// span (bandsInSpan), fed by the channelizer with the carriers at centreHz,
// the audio timed from startUtcMs. Reports in slot order, band order within
// a slot; *samples gets the 8000 Hz samples analysed per band.
std::vector<SlotReport> analyseIqRecording(IqRecordingReader& reader, qint64 startUtcMs,
                                           int centreHz, ReportSource source,
                                           const QString& sourceName,
                                           const std::function<void(const SlotReport&)>& onReport,
                                           qint64* samples = nullptr);

// Reads the recording block by block, runs the detector over it as fast as
// the machine allows, prints one line per slot as it is reported, and writes
// the reports to the CSV file and the history database asked for: the
// database in one transaction, a CSV file whole or not at all. A pipe or
// standard input is read as it arrives (saying so first when nothing has come
// yet); memory does not grow with the recording's length.
int runAnalyseJob(const AnalyseJob& job, QTextStream& out, QTextStream& err);

// Writes the history's reports of the range as CSV and says how many.
int runExportJob(const ExportJob& job, QTextStream& out, QTextStream& err);

// Stores every station's reports from the sharing broker until the process
// gets SIGTERM, SIGINT or SIGHUP; runs the event loop of the application
// object, which must exist. Stores everything received before it returns 0.
int runCollectJob(const CollectJob& job, QTextStream& out, QTextStream& err);

// One line of the analysis summary, e.g.
// "2026-01-01T12:00:10Z  14 MHz  VE8AT   heard to 10 W   SNR 100 W  -3.2 dB   800.3 Hz  +12 ms"
QString slotSummary(const SlotReport& report);

} // namespace beacons
