#pragma once
// The program's command line: the options it knows and what a command line
// asks the program to do.
//
// A command line is read twice. First, before any application object exists,
// to choose what to start and to refuse what no one takes: what needs no
// window (the version, the help, a refused command line, jobs run in the
// background) runs under a QCoreApplication and needs no display; only the
// window gets a QApplication. Qt's own options for windowed programs
// (-platform, -style, -geometry, ... : qtOptionsLeftOut below) pass this
// first reading; every other unknown option or stray argument is refused
// there, with or without a display. Then, for the window, what QApplication
// left is read strictly again, before the window is created.
//
// Options take one or two dashes (-version, --version); -h and -v are short
// for --help and --version.
//
// Jobs without a window:
//   --analyse FILE.wav --start UTC [--band 14|18|21|24|28] [--centre HZ]
//             [--csv FILE.csv] [--history FILE.sqlite]
//             [--publish [--broker URL] [--timeout S]]
//       runs the beacon detector over a recording of receiver audio as if it
//       had started at UTC on that band (default 14) with the carriers at
//       HZ (300..1000, default 800) in the audio; with --publish sends the
//       reports to the sharing broker (the configured one, or URL) and waits
//       up to S seconds (default 30) at a time for it.
//   --export-history FILE.csv [--from UTC] [--to UTC] [--history FILE.sqlite]
//                    [--simulated | --network]
//       writes the history's reports with slot start in [from, to) as CSV
//       (the user's history unless --history names another file; the
//       simulated receiver's reports instead of received ones with
//       --simulated; other stations' reports as well with --network).
//   --analyse FILE.sigmf-meta|FILE.sigmf-data [--start UTC] [--centre HZ] ...
//   --analyse FILE.wav --iq-centre HZ --start UTC [--centre HZ] ...
//   --analyse FILE --iq-centre HZ --rate HZ --iq-format cs8|cs16|cf32
//             --start UTC [--centre HZ] ...
//       the same over an I/Q recording of a wideband receiver (SigMF; a
//       two-channel WAV file; raw interleaved samples) centred on the RF
//       frequency HZ: every beacon band inside its span. A SigMF recording
//       says its own centre, rate and format, and its start unless --start
//       is given.
//   --collect [--broker URL] [--history FILE.sqlite]
//       stores every station's reports from the sharing broker, without a
//       window, until ended by a signal.
// FILE.wav may be a pipe or "-" (standard input), read as the audio arrives;
// FILE.csv may be "-" (standard output), a pipe or a device, written in place.
// UTC times as UtcText.h reads them (2026-01-01T12:00:00Z); --start also takes
// a fraction of a second (2026-01-01T12:00:00.5Z).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace beacons {

// What a command line asks for.
enum class CommandLineRequest {
    Window,        // open the monitor's window
    Version,       // print versionText() to standard output and exit with status 0
    Help,          // print helpText() to standard output and exit with status 0
    Error,         // print errorText() to standard error and exit with kUsageExitCode
    Analyse,       // run the detector over a recording (analyseJob())
    ExportHistory, // write the history as CSV (exportJob())
    Collect,       // store the network's reports (collectJob())
};

// What kind of recording --analyse reads.
enum class RecordingKind {
    Audio, // receiver audio, WAV
    SigMf, // I/Q, SigMF metadata and samples
    WavIq, // I/Q, two-channel WAV
    RawIq, // I/Q, raw interleaved samples
};

// --analyse and its options, checked.
struct AnalyseJob {
    RecordingKind kind = RecordingKind::Audio;
    QString recording;       // the WAV file, or either file of a SigMF recording
    bool hasStart = true;    // false: a SigMF recording's metadata says when
    double iqCentreHz = 0;   // WavIq, RawIq: RF frequency at 0 Hz of the I/Q
    double iqRateHz = 0;     // RawIq: complex samples per second
    QString iqFormat;        // RawIq: "cs8", "cs16" or "cf32"
    int64_t startUtcMs = 0;  // when its first sample was heard, milliseconds since 1970 UTC
    int band = 0;            // 0..4 (14, 18, 21, 24, 28 MHz)
    int centreHz = 800;      // 300..1000
    QString csvFile;         // empty: no CSV
    QString historyFile;     // empty: no database
    bool publish = false;    // send the reports to the sharing broker
    QString brokerUrl;       // empty: the configured broker
    int timeoutSeconds = 30; // how long to wait for the broker at a time
};

// --export-history and its options, checked.
struct ExportJob {
    QString csvFile;
    int64_t fromUtc;     // seconds since 1970 UTC, included
    int64_t toUtc;       // excluded
    QString historyFile; // empty: the user's history
    bool simulated = false;
    bool network = false; // other stations' reports as well
};

// --collect and its options, checked.
struct CollectJob {
    QString brokerUrl;   // empty: the configured broker
    QString historyFile; // empty: the user's history
};

// Exit status of a command line that cannot be understood.
constexpr int kUsageExitCode = 2;

// arguments (the program first) without Qt's own options for windowed
// programs and their values, as QGuiApplication, QApplication and the X11
// platform take them out: -platform, -style fusion, --style=fusion,
// -reverse, -display :0, ... Everything after "--" stays.
QStringList qtOptionsLeftOut(const QStringList& arguments);

class CommandLine {
public:
    // programName and version as --version prints them ("Beacons 1.0").
    CommandLine(const QString& programName, const QString& version);

    // First reading. arguments: the whole command line, the program first.
    // Qt's own options are let through; any other unknown option or argument,
    // and an option of this program that lacks its value, is an error. --help
    // wins over --version and over unknown options.
    CommandLineRequest choose(const QStringList& arguments);

    // Second reading, for the window, of the arguments QApplication left:
    // every option must be known and nothing else may follow. Returns Window
    // or Error.
    CommandLineRequest check(const QStringList& arguments);

    // The job asked for, after choose() returned Analyse or ExportHistory.
    const AnalyseJob& analyseJob() const { return analyse_; }
    const ExportJob& exportJob() const { return export_; }
    const CollectJob& collectJob() const { return collect_; }

    // "Beacons 1.0\n".
    QString versionText() const;
    // Usage line, description and options, ending in a line break.
    QString helpText() const;
    // What the last reading refused and where to find help, ending in a line
    // break; empty after a reading without error.
    QString errorText() const;

private:
    QString programName_;
    QString version_;
    QCommandLineParser parser_;
    QCommandLineOption helpOption_;
    QCommandLineOption versionOption_;
    QCommandLineOption analyseOption_;
    QCommandLineOption startOption_;
    QCommandLineOption bandOption_;
    QCommandLineOption centreOption_;
    QCommandLineOption csvOption_;
    QCommandLineOption historyOption_;
    QCommandLineOption iqCentreOption_;
    QCommandLineOption rateOption_;
    QCommandLineOption iqFormatOption_;
    QCommandLineOption exportOption_;
    QCommandLineOption fromOption_;
    QCommandLineOption toOption_;
    QCommandLineOption simulatedOption_;
    QCommandLineOption networkOption_;
    QCommandLineOption publishOption_;
    QCommandLineOption brokerOption_;
    QCommandLineOption timeoutOption_;
    QCommandLineOption collectOption_;
    QString error_;
    AnalyseJob analyse_;
    ExportJob export_;
    CollectJob collect_;

    CommandLineRequest fail(const QString& message);
    // What a job's command line holds that no job takes; empty when nothing.
    QString strayArgument() const;
    CommandLineRequest chooseAnalyse();
    // Sets analyse_'s kind and I/Q values from the recording's name and the
    // I/Q options; why they do not go together, or empty.
    QString chooseRecordingKind();
    CommandLineRequest chooseExport();
    CommandLineRequest chooseCollect();
    // The first of options that is set, or empty.
    QString firstSet(const QList<const QCommandLineOption*>& options) const;
    // A job's option given without its job: which job it goes with.
    QString withoutItsJob() const;
};

} // namespace beacons
