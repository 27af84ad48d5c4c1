#include "CommandLine.h"

#include "BeaconTables.h"
#include "StationSettings.h"
#include "UtcText.h"

#include <limits>

namespace beacons {

namespace {

constexpr int kMinCentreHz = StationSettings::kMinAudioCentreHz;
constexpr int kMaxCentreHz = StationSettings::kMaxAudioCentreHz;
constexpr int kDefaultCentreHz = 800;

QCommandLineOption valueOption(const QString& name, const QString& description,
                               const QString& valueName) {
    return QCommandLineOption(name, description, valueName);
}

// Qt's own options for windowed programs, as Qt 6 takes them out of the
// arguments (one dash or two): QGuiApplication's, QApplication's and the X11
// platform's. valueAfter: the next argument is the option's value;
// valueJoined: the value may also follow an equals sign (-style=fusion).
struct QtOption {
    const char* name;
    bool valueAfter;
    bool valueJoined;
};

constexpr QtOption kQtOptions[] = {
    // QGuiApplication
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},
    {"session", true, false},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"testability", false, false},
    // QApplication
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"qdebug", false, false},
    {"qdevel", false, false},
    // the X11 platform
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// Which job each of a job's options goes with, for a command line that has
// the option without the job.
struct JobOfOption {
    const char* option;
    const char* job;
};

constexpr JobOfOption kJobOfOption[] = {
    {"start", "--analyse"},
    {"band", "--analyse"},
    {"centre", "--analyse"},
    {"csv", "--analyse"},
    {"iq-centre", "--analyse"},
    {"rate", "--analyse"},
    {"iq-format", "--analyse"},
    {"history", "--analyse, --export-history or --collect"},
    {"from", "--export-history"},
    {"to", "--export-history"},
    {"simulated", "--export-history"},
    {"network", "--export-history"},
    {"publish", "--analyse"},
    {"broker", "--analyse --publish or --collect"},
    {"timeout", "--analyse --publish"},
};

} // namespace

QStringList qtOptionsLeftOut(const QStringList& arguments) {
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            kept << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        const QString word = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? word : word.left(equals);
        const QtOption* qt = nullptr;
        for (const QtOption& option : kQtOptions) {
            if (name == QLatin1String(option.name))
                qt = &option;
        }
        if (!qt || (equals >= 0 && !qt->valueJoined)) {
            kept << argument;
            continue;
        }
        // Qt takes the value only when there is one.
        if (equals < 0 && qt->valueAfter && i + 1 < arguments.size())
            ++i;
    }
    return kept;
}

CommandLine::CommandLine(const QString& programName, const QString& version)
    : programName_(programName), version_(version),
      helpOption_({QStringLiteral("h"), QStringLiteral("help")},
                  QStringLiteral("Shows these options and exits.")),
      versionOption_({QStringLiteral("v"), QStringLiteral("version")},
                     QStringLiteral("Shows the version and exits.")),
      analyseOption_(valueOption(
          QStringLiteral("analyse"),
          QStringLiteral("Runs the beacon detector over a recording of receiver audio (WAV; "
                         "a pipe, or - for standard input, is read as it arrives) and exits; "
                         "needs --start. A slot is reported when the recording holds its "
                         "keying, from the slot start to 8.8 s into it; a slot the recording "
                         "starts after, or ends before 8.8 s into, is not reported. Also reads "
                         "I/Q recordings of a wideband receiver (SigMF, .sigmf-meta or "
                         ".sigmf-data; a two-channel WAV file with --iq-centre; raw samples with "
                         "--iq-centre, --rate and --iq-format) and analyses every beacon band "
                         "inside their span."),
          QStringLiteral("FILE"))),
      startOption_(valueOption(QStringLiteral("start"),
                               QStringLiteral("With --analyse: when the recording's first "
                                              "sample was heard (UTC, e.g. 2026-01-01T12:00:00Z "
                                              "or, to the millisecond, 2026-01-01T12:00:00.5Z)."),
                               QStringLiteral("UTC"))),
      bandOption_(valueOption(QStringLiteral("band"),
                              QStringLiteral("With --analyse: the band the receiver was on: 14, "
                                             "18, 21, 24 or 28 (MHz; default 14)."),
                              QStringLiteral("MHZ"))),
      centreOption_(valueOption(QStringLiteral("centre"),
                                QStringLiteral("With --analyse: the audio frequency at which the "
                                               "carriers are heard, 300 to 1000 (default 800)."),
                                QStringLiteral("HZ"))),
      csvOption_(valueOption(QStringLiteral("csv"),
                             QStringLiteral("With --analyse: writes one line per slot to this "
                                            "CSV file (- for standard output)."),
                             QStringLiteral("FILE.csv"))),
      historyOption_(valueOption(
          QStringLiteral("history"),
          QStringLiteral("With --analyse: adds the reports to this history database. With "
                         "--export-history: reads this database instead of your history."),
          QStringLiteral("FILE.sqlite"))),
      iqCentreOption_(valueOption(QStringLiteral("iq-centre"),
                                  QStringLiteral("With --analyse: the recording is I/Q centred "
                                                 "on this RF frequency (Hz)."),
                                  QStringLiteral("HZ"))),
      rateOption_(valueOption(QStringLiteral("rate"),
                              QStringLiteral("With --analyse and --iq-centre: raw I/Q at this "
                                             "many complex samples per second."),
                              QStringLiteral("HZ"))),
      iqFormatOption_(valueOption(QStringLiteral("iq-format"),
                                  QStringLiteral("With --analyse and --iq-centre: raw I/Q "
                                                 "samples, cs8, cs16 (little-endian) or cf32."),
                                  QStringLiteral("FORMAT"))),
      exportOption_(valueOption(QStringLiteral("export-history"),
                                QStringLiteral("Writes your history of slot reports as CSV "
                                               "(- for standard output) and exits."),
                                QStringLiteral("FILE.csv"))),
      fromOption_(valueOption(QStringLiteral("from"),
                              QStringLiteral("With --export-history: the first slot start to "
                                             "export (UTC; default: the first report)."),
                              QStringLiteral("UTC"))),
      toOption_(valueOption(QStringLiteral("to"),
                            QStringLiteral("With --export-history: export slots starting "
                                           "before this time (UTC; default: all)."),
                            QStringLiteral("UTC"))),
      simulatedOption_(QStringLiteral("simulated"),
                       QStringLiteral("With --export-history: the simulated receiver's reports "
                                      "instead of received ones.")),
      networkOption_(QStringLiteral("network"),
                     QStringLiteral("With --export-history: other stations' reports (shared "
                                    "through the broker) as well as your own.")),
      publishOption_(QStringLiteral("publish"),
                     QStringLiteral("With --analyse: sends the reports to the sharing broker and "
                                    "exits when it has acknowledged them all (exit status 3 when "
                                    "it cannot be reached).")),
      brokerOption_(valueOption(QStringLiteral("broker"),
                                QStringLiteral("With --publish or --collect: this broker "
                                               "(mqtt://host:port or mqtts://host:port) instead "
                                               "of the configured one."),
                                QStringLiteral("URL"))),
      timeoutOption_(valueOption(QStringLiteral("timeout"),
                                 QStringLiteral("With --publish: how long to wait for the broker "
                                                "at a time, 1 to 3600 seconds (default 30)."),
                                 QStringLiteral("S"))),
      collectOption_(QStringLiteral("collect"),
                     QStringLiteral("Stores every station's reports from the sharing broker "
                                    "into the history, without a window, until ended.")) {
    // "-version" is the long option, never "-v -e -r ...": Qt's own options
    // (-reverse, -style) are written with one dash and must not be taken apart.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setApplicationDescription(
        QStringLiteral("Monitor for the international HF beacon network of the NCDXF and IARU.\n"
                       "Without options it opens the monitor's window."));
    parser_.addOption(helpOption_);
    parser_.addOption(versionOption_);
    for (const QCommandLineOption* option :
         {&analyseOption_, &startOption_, &bandOption_, &centreOption_, &csvOption_,
          &historyOption_, &iqCentreOption_, &rateOption_, &iqFormatOption_, &exportOption_,
          &fromOption_, &toOption_, &simulatedOption_, &networkOption_, &publishOption_,
          &brokerOption_, &timeoutOption_, &collectOption_})
        parser_.addOption(*option);
}

QString CommandLine::firstSet(const QList<const QCommandLineOption*>& options) const {
    for (const QCommandLineOption* option : options) {
        if (parser_.isSet(*option))
            return QStringLiteral("--") + option->names().constLast();
    }
    return QString();
}

QString CommandLine::strayArgument() const {
    if (!parser_.unknownOptionNames().isEmpty())
        return QStringLiteral("Unknown option '%1'.").arg(parser_.unknownOptionNames().first());
    if (!parser_.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'.")
            .arg(parser_.positionalArguments().first());
    return QString();
}

CommandLineRequest CommandLine::chooseAnalyse() {
    if (const QString stray = strayArgument(); !stray.isEmpty())
        return fail(stray);
    if (const QString other = firstSet({&exportOption_, &fromOption_, &toOption_, &simulatedOption_,
                                        &networkOption_, &collectOption_});
        !other.isEmpty())
        return fail(QStringLiteral("%1 does not go with --analyse.").arg(other));
    if (!parser_.isSet(publishOption_)) {
        if (const QString other = firstSet({&brokerOption_, &timeoutOption_}); !other.isEmpty())
            return fail(QStringLiteral("%1 goes with --publish.").arg(other));
    }
    analyse_ = AnalyseJob();
    analyse_.recording = parser_.value(analyseOption_);
    if (const QString why = chooseRecordingKind(); !why.isEmpty())
        return fail(why);
    analyse_.hasStart = parser_.isSet(startOption_);
    if (!analyse_.hasStart && analyse_.kind != RecordingKind::SigMf)
        return fail(QStringLiteral("--analyse needs --start: when the recording began (UTC)."));
    if (analyse_.hasStart) {
        const UtcParseResult start = parseUtc(parser_.value(startOption_), SecondFraction::Allowed);
        if (!start.ok)
            return fail(QStringLiteral("--start: %1").arg(start.error));
        analyse_.startUtcMs = start.milliseconds;
    }
    analyse_.band = 0;
    if (parser_.isSet(bandOption_) && analyse_.kind != RecordingKind::Audio)
        return fail(QStringLiteral("--band does not go with an I/Q recording: every band inside "
                                   "its span is analysed."));
    if (parser_.isSet(bandOption_)) {
        const QString text = parser_.value(bandOption_).trimmed();
        analyse_.band = -1;
        for (int16_t k = 0; k < kBandCount; ++k) {
            if (text == QString::number(bandDialFrequency(k) / 1000000))
                analyse_.band = k;
        }
        if (analyse_.band < 0)
            return fail(QStringLiteral("--band: '%1' is not one of 14, 18, 21, 24, 28.").arg(text));
    }
    analyse_.centreHz = kDefaultCentreHz;
    if (parser_.isSet(centreOption_)) {
        bool ok = false;
        const int centre = parser_.value(centreOption_).trimmed().toInt(&ok);
        if (!ok || centre < kMinCentreHz || centre > kMaxCentreHz)
            return fail(QStringLiteral("--centre: '%1' is not a whole number of hertz from %2 to "
                                       "%3.")
                            .arg(parser_.value(centreOption_))
                            .arg(kMinCentreHz)
                            .arg(kMaxCentreHz));
        analyse_.centreHz = centre;
    }
    analyse_.csvFile = parser_.value(csvOption_);
    analyse_.historyFile = parser_.value(historyOption_);
    analyse_.publish = parser_.isSet(publishOption_);
    analyse_.brokerUrl = parser_.value(brokerOption_);
    if (parser_.isSet(timeoutOption_)) {
        bool ok = false;
        const int seconds = parser_.value(timeoutOption_).trimmed().toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            return fail(QStringLiteral("--timeout: '%1' is not a whole number of seconds from 1 "
                                       "to 3600.")
                            .arg(parser_.value(timeoutOption_)));
        analyse_.timeoutSeconds = seconds;
    }
    return CommandLineRequest::Analyse;
}

QString CommandLine::chooseRecordingKind() {
    const QString& path = analyse_.recording;
    const bool sigmf =
        path.endsWith(QLatin1String(".sigmf-meta")) || path.endsWith(QLatin1String(".sigmf-data"));
    if (sigmf) {
        analyse_.kind = RecordingKind::SigMf;
        if (const QString other = firstSet({&iqCentreOption_, &rateOption_, &iqFormatOption_});
            !other.isEmpty())
            return QStringLiteral("%1 does not go with a SigMF recording: its metadata says.")
                .arg(other);
        return QString();
    }
    if (!parser_.isSet(iqCentreOption_)) {
        if (const QString other = firstSet({&rateOption_, &iqFormatOption_}); !other.isEmpty())
            return QStringLiteral("%1 goes with --iq-centre (raw I/Q).").arg(other);
        analyse_.kind = RecordingKind::Audio;
        return QString();
    }
    bool ok = false;
    analyse_.iqCentreHz = parser_.value(iqCentreOption_).trimmed().toDouble(&ok);
    if (!ok || !(analyse_.iqCentreHz > 0.0) || analyse_.iqCentreHz > 1e11)
        return QStringLiteral("--iq-centre: '%1' is not a frequency in hertz.")
            .arg(parser_.value(iqCentreOption_));
    const bool rate = parser_.isSet(rateOption_);
    const bool format = parser_.isSet(iqFormatOption_);
    if (!rate && !format) {
        analyse_.kind = RecordingKind::WavIq;
        return QString();
    }
    if (!rate || !format)
        return QStringLiteral("raw I/Q needs both --rate and --iq-format.");
    analyse_.kind = RecordingKind::RawIq;
    analyse_.iqRateHz = parser_.value(rateOption_).trimmed().toDouble(&ok);
    if (!ok || !(analyse_.iqRateHz > 0.0) || analyse_.iqRateHz > 1e10)
        return QStringLiteral("--rate: '%1' is not a sample rate in hertz.")
            .arg(parser_.value(rateOption_));
    analyse_.iqFormat = parser_.value(iqFormatOption_).trimmed();
    if (analyse_.iqFormat != QLatin1String("cs8") && analyse_.iqFormat != QLatin1String("cs16") &&
        analyse_.iqFormat != QLatin1String("cf32"))
        return QStringLiteral("--iq-format: '%1' is not one of cs8, cs16, cf32.")
            .arg(analyse_.iqFormat);
    return QString();
}

CommandLineRequest CommandLine::chooseExport() {
    if (const QString stray = strayArgument(); !stray.isEmpty())
        return fail(stray);
    if (const QString other =
            firstSet({&startOption_, &bandOption_, &centreOption_, &csvOption_, &iqCentreOption_,
                      &rateOption_, &iqFormatOption_, &publishOption_, &brokerOption_,
                      &timeoutOption_, &collectOption_});
        !other.isEmpty())
        return fail(QStringLiteral("%1 does not go with --export-history.").arg(other));
    if (parser_.isSet(simulatedOption_) && parser_.isSet(networkOption_))
        return fail(QStringLiteral("--simulated and --network cannot be asked at once: other "
                                   "stations share received reports only."));
    export_ = ExportJob();
    export_.csvFile = parser_.value(exportOption_);
    export_.fromUtc = std::numeric_limits<int64_t>::min();
    export_.toUtc = std::numeric_limits<int64_t>::max();
    if (parser_.isSet(fromOption_)) {
        const UtcParseResult from = parseUtc(parser_.value(fromOption_));
        if (!from.ok)
            return fail(QStringLiteral("--from: %1").arg(from.error));
        export_.fromUtc = from.seconds;
    }
    if (parser_.isSet(toOption_)) {
        const UtcParseResult to = parseUtc(parser_.value(toOption_));
        if (!to.ok)
            return fail(QStringLiteral("--to: %1").arg(to.error));
        export_.toUtc = to.seconds;
    }
    if (export_.fromUtc >= export_.toUtc)
        return fail(QStringLiteral("--from must come before --to."));
    export_.historyFile = parser_.value(historyOption_);
    export_.simulated = parser_.isSet(simulatedOption_);
    export_.network = parser_.isSet(networkOption_);
    return CommandLineRequest::ExportHistory;
}

CommandLineRequest CommandLine::chooseCollect() {
    if (const QString stray = strayArgument(); !stray.isEmpty())
        return fail(stray);
    if (const QString other =
            firstSet({&startOption_, &bandOption_, &centreOption_, &csvOption_, &fromOption_,
                      &toOption_, &simulatedOption_, &networkOption_, &publishOption_,
                      &timeoutOption_, &iqCentreOption_, &rateOption_, &iqFormatOption_});
        !other.isEmpty())
        return fail(QStringLiteral("%1 does not go with --collect.").arg(other));
    collect_ = CollectJob();
    collect_.brokerUrl = parser_.value(brokerOption_);
    collect_.historyFile = parser_.value(historyOption_);
    return CommandLineRequest::Collect;
}

QString CommandLine::withoutItsJob() const {
    for (const JobOfOption& entry : kJobOfOption) {
        if (parser_.isSet(QString::fromLatin1(entry.option)))
            return QStringLiteral("--%1 goes with %2.")
                .arg(QLatin1String(entry.option), QLatin1String(entry.job));
    }
    return QString();
}

CommandLineRequest CommandLine::choose(const QStringList& arguments) {
    error_.clear();
    // Qt's own options are QApplication's business; anything else unknown is
    // refused here, before a display is needed, as the second reading would.
    const bool parsed = parser_.parse(qtOptionsLeftOut(arguments));
    if (!parsed && parser_.unknownOptionNames().isEmpty())
        return fail(parser_.errorText());
    if (parser_.isSet(helpOption_))
        return CommandLineRequest::Help;
    if (parser_.isSet(versionOption_))
        return CommandLineRequest::Version;
    if (!parsed)
        return fail(parser_.errorText());
    if (int(parser_.isSet(analyseOption_)) + int(parser_.isSet(exportOption_)) +
            int(parser_.isSet(collectOption_)) >
        1)
        return fail(QStringLiteral("Only one of --analyse, --export-history and --collect can be "
                                   "asked at once."));
    // A job runs without a window: there Qt's options are nobody's, and read
    // again with them they are unknown.
    if (parser_.isSet(analyseOption_) || parser_.isSet(exportOption_) ||
        parser_.isSet(collectOption_))
        parser_.parse(arguments);
    if (parser_.isSet(analyseOption_))
        return chooseAnalyse();
    if (parser_.isSet(exportOption_))
        return chooseExport();
    if (parser_.isSet(collectOption_))
        return chooseCollect();
    if (const QString stray = withoutItsJob(); !stray.isEmpty())
        return fail(stray);
    if (const QStringList extra = parser_.positionalArguments(); !extra.isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    return CommandLineRequest::Window;
}

CommandLineRequest CommandLine::check(const QStringList& arguments) {
    error_.clear();
    if (!parser_.parse(arguments))
        return fail(parser_.errorText());
    const QStringList extra = parser_.positionalArguments();
    if (!extra.isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    return CommandLineRequest::Window;
}

QString CommandLine::versionText() const {
    return QStringLiteral("%1 %2\n").arg(programName_, version_);
}

QString CommandLine::helpText() const {
    return parser_.helpText();
}

QString CommandLine::errorText() const {
    return error_;
}

CommandLineRequest CommandLine::fail(const QString& message) {
    error_ =
        QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(programName_, message);
    return CommandLineRequest::Error;
}

} // namespace beacons
