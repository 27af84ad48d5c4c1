#pragma once
// The jobs the program runs from the command line without a window or a sound
// server: analysing a recording (--analyse) and exporting the history
// (--export-history). Each writes what it says for the user to the two
// streams and returns the program's exit status:
//   0  done
//   1  the results could not be written (nothing half-written is left)
//   2  the input cannot be used: a recording that cannot be read, a history
//      that cannot be read; nothing is written

#include "CommandLine.h"
#include "SlotReport.h"

class QTextStream;

namespace beacons {

// Reads the recording, runs the detector over it as fast as the machine allows
// (the same reports live detection gives for the same audio), prints one line
// per slot, and writes the reports to the CSV file and the history database
// asked for: the database in one transaction, the CSV file whole or not at all.
int runAnalyseJob(const AnalyseJob& job, QTextStream& out, QTextStream& err);

// Writes the history's reports of the range as CSV and says how many.
int runExportJob(const ExportJob& job, QTextStream& out, QTextStream& err);

// One line of the analysis summary, e.g.
// "2026-01-01T12:00:10Z  14 MHz  VE8AT   heard to 10 W   SNR 100 W  -3.2 dB   800.3 Hz  +12 ms"
QString slotSummary(const SlotReport& report);

} // namespace beacons
