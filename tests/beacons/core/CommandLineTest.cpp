// The two readings of the command line: the first chooses what to start, lets
// Qt's own options through and refuses anything else unknown, before a display
// is needed; the second, for the window, refuses what QApplication left.
#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace beacons;

namespace {

QStringList commandLine(std::initializer_list<const char*> arguments) {
    QStringList list{QStringLiteral("Beacons")};
    for (const char* argument : arguments)
        list << QString::fromLatin1(argument);
    return list;
}

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST(CommandLine, FirstReadingChoosesWhatToStart) {
    struct Row {
        const char* name;
        std::initializer_list<const char*> arguments;
        CommandLineRequest expected;
    };
    const Row rows[] = {
        {"nothing", {}, CommandLineRequest::Window},
        {"--version", {"--version"}, CommandLineRequest::Version},
        {"-v", {"-v"}, CommandLineRequest::Version},
        {"-version", {"-version"}, CommandLineRequest::Version},
        {"--help", {"--help"}, CommandLineRequest::Help},
        {"-h", {"-h"}, CommandLineRequest::Help},
        {"help wins over version", {"--version", "--help"}, CommandLineRequest::Help},
        // Qt's options are taken out later by QApplication.
        {"Qt's options",
         {"-platform", "offscreen", "-style", "fusion"},
         CommandLineRequest::Window},
        // Read as -r -e -v -e ... it would ask for the version.
        {"-reverse is one option", {"-reverse"}, CommandLineRequest::Window},
        {"Qt's options around --version",
         {"-platform", "offscreen", "--version", "-reverse"},
         CommandLineRequest::Version},
        {"Qt's options with their values joined",
         {"-style=fusion", "--stylesheet=a.qss", "-qmljsdebugger=port:1234"},
         CommandLineRequest::Window},
        {"Qt's options with two dashes",
         {"--platform", "xcb", "--reverse"},
         CommandLineRequest::Window},
        {"the X11 platform's options",
         {"-display", ":0", "-geometry", "800x600", "-name", "b", "-nograb"},
         CommandLineRequest::Window},
        // Refused before any display is needed.
        {"unknown option", {"--analyze"}, CommandLineRequest::Error},
        {"unknown option among Qt's", {"-style", "fusion", "--bogus"}, CommandLineRequest::Error},
        {"stray argument", {"monitor"}, CommandLineRequest::Error},
        {"a joined value to a Qt option that takes none",
         {"-reverse=1"},
         CommandLineRequest::Error},
        {"help wins over an unknown option", {"--bogus", "--help"}, CommandLineRequest::Help},
        {"a value given to an option without one", {"--version=2"}, CommandLineRequest::Error},
        // Jobs without a window.
        {"--analyse",
         {"--analyse", "a.wav", "--start", "2026-01-01T12:00Z"},
         CommandLineRequest::Analyse},
        {"--analyse with everything",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--band", "28", "--centre", "300", "--csv",
          "a.csv", "--history", "h.sqlite"},
         CommandLineRequest::Analyse},
        {"--analyse without --start", {"--analyse", "a.wav"}, CommandLineRequest::Error},
        {"--analyse, unknown option",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--bogus"},
         CommandLineRequest::Error},
        {"--analyse with a fraction of a second",
         {"--analyse", "a.wav", "--start", "2026-01-01T12:00:00.5Z"},
         CommandLineRequest::Analyse},
        {"--analyse with Qt's option: no window to take it",
         {"--analyse", "a.wav", "--start", "2026-01-01", "-style", "fusion"},
         CommandLineRequest::Error},
        {"--analyse, stray argument",
         {"--analyse", "a.wav", "--start", "2026-01-01", "b.wav"},
         CommandLineRequest::Error},
        {"--analyse with --from",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--from", "2026-01-01"},
         CommandLineRequest::Error},
        {"--export-history", {"--export-history", "x.csv"}, CommandLineRequest::ExportHistory},
        {"--export-history, range",
         {"--export-history", "x.csv", "--from", "2026-01-01", "--to", "2026-01-02", "--simulated"},
         CommandLineRequest::ExportHistory},
        {"--export-history, empty range",
         {"--export-history", "x.csv", "--from", "2026-01-02", "--to", "2026-01-02"},
         CommandLineRequest::Error},
        {"--export-history with --band",
         {"--export-history", "x.csv", "--band", "14"},
         CommandLineRequest::Error},
        {"both jobs",
         {"--export-history", "x.csv", "--analyse", "a.wav"},
         CommandLineRequest::Error},
        {"a job's option alone", {"--start", "2026-01-01"}, CommandLineRequest::Error},
        {"--analyse --publish",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--publish", "--broker", "mqtt://h",
          "--timeout", "5"},
         CommandLineRequest::Analyse},
        {"--publish, --timeout 0",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--publish", "--timeout", "0"},
         CommandLineRequest::Error},
        {"--export-history --network",
         {"--export-history", "x.csv", "--network"},
         CommandLineRequest::ExportHistory},
        {"--collect", {"--collect"}, CommandLineRequest::Collect},
        {"--collect with everything",
         {"--collect", "--broker", "mqtts://h:8883", "--history", "c.sqlite"},
         CommandLineRequest::Collect},
        {"--collect, stray argument", {"--collect", "now"}, CommandLineRequest::Error},
        {"--collect and --analyse",
         {"--collect", "--analyse", "a.wav", "--start", "2026-01-01"},
         CommandLineRequest::Error},
    };
    for (const Row& row : rows) {
        CommandLine line(QStringLiteral("Beacons"), QStringLiteral("1.0"));
        EXPECT_EQ(line.choose(commandLine(row.arguments)), row.expected) << row.name;
        EXPECT_EQ(line.errorText().isEmpty(), row.expected != CommandLineRequest::Error)
            << row.name;
    }
}

TEST(CommandLine, JobsCarryTheirCheckedValues) {
    CommandLine analyse(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(analyse.choose(commandLine({"--analyse", "a.wav", "--start", "2026-01-01T00:00:10Z",
                                          "--band", "21", "--centre", "650", "--csv", "a.csv"})),
              CommandLineRequest::Analyse);
    const AnalyseJob& a = analyse.analyseJob();
    EXPECT_EQ(a.recording, "a.wav");
    EXPECT_EQ(a.startUtcMs, 1767225610000);
    EXPECT_EQ(a.band, 2);
    EXPECT_EQ(a.centreHz, 650);
    EXPECT_EQ(a.csvFile, "a.csv");
    EXPECT_EQ(a.historyFile, "");

    CommandLine byDefault(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(byDefault.choose(commandLine({"--analyse", "a.wav", "--start", "2026-01-01"})),
              CommandLineRequest::Analyse);
    EXPECT_EQ(byDefault.analyseJob().band, 0);
    EXPECT_EQ(byDefault.analyseJob().centreHz, 800);

    CommandLine fraction(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(
        fraction.choose(commandLine({"--analyse", "a.wav", "--start", "2026-01-01T00:00:09.875Z"})),
        CommandLineRequest::Analyse);
    EXPECT_EQ(fraction.analyseJob().startUtcMs, 1767225609875);

    CommandLine exporting(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(exporting.choose(commandLine({"--export-history", "x.csv", "--to", "2026-01-01"})),
              CommandLineRequest::ExportHistory);
    EXPECT_EQ(exporting.exportJob().toUtc, 1767225600);
    EXPECT_LT(exporting.exportJob().fromUtc, 0) << "from the first report";
    EXPECT_FALSE(exporting.exportJob().simulated);
    EXPECT_FALSE(exporting.exportJob().network);

    CommandLine publishing(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(publishing.choose(commandLine({"--analyse", "a.wav", "--start", "2026-01-01",
                                             "--publish", "--broker", "mqtt://b:1884"})),
              CommandLineRequest::Analyse);
    EXPECT_TRUE(publishing.analyseJob().publish);
    EXPECT_EQ(publishing.analyseJob().brokerUrl, "mqtt://b:1884");
    EXPECT_EQ(publishing.analyseJob().timeoutSeconds, 30);

    CommandLine collecting(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(collecting.choose(commandLine({"--collect", "--history", "c.sqlite"})),
              CommandLineRequest::Collect);
    EXPECT_EQ(collecting.collectJob().historyFile, "c.sqlite");
    EXPECT_TRUE(collecting.collectJob().brokerUrl.isEmpty());
}

// What a refused command line says names the job an option goes with, and never
// two messages that contradict each other.
TEST(CommandLine, RefusalsSayWhichJobAnOptionGoesWith) {
    struct Row {
        const char* name;
        std::initializer_list<const char*> arguments;
        const char* error;
    };
    const Row rows[] = {
        {"--start alone", {"--start", "2026-01-01"}, "--start goes with --analyse."},
        {"--band alone", {"--band", "14"}, "--band goes with --analyse."},
        {"--from alone", {"--from", "2026-01-01"}, "--from goes with --export-history."},
        {"--simulated alone", {"--simulated"}, "--simulated goes with --export-history."},
        {"--history alone",
         {"--history", "h.sqlite"},
         "--history goes with --analyse, --export-history or --collect."},
        {"--publish alone", {"--publish"}, "--publish goes with --analyse."},
        {"--broker without --publish",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--broker", "mqtt://h"},
         "--broker goes with --publish."},
        {"--network with --simulated",
         {"--export-history", "x.csv", "--network", "--simulated"},
         "--simulated and --network cannot be asked at once"},
        {"--publish with --collect",
         {"--collect", "--publish"},
         "--publish does not go with --collect."},
        {"--start with --export-history",
         {"--export-history", "x.csv", "--start", "2026-01-01"},
         "--start does not go with --export-history."},
        {"--to with --analyse",
         {"--analyse", "a.wav", "--start", "2026-01-01", "--to", "2026-01-02"},
         "--to does not go with --analyse."},
        {"unknown option", {"--analyze", "a.wav"}, "Unknown option 'analyze'."},
        {"a fraction of a second in --from",
         {"--export-history", "x.csv", "--from", "2026-01-01T00:00:00.5Z"},
         "--from: \"2026-01-01T00:00:00.5Z\" is not a UTC time: fractions of a second are not "
         "taken here."},
    };
    for (const Row& row : rows) {
        CommandLine line(QStringLiteral("Beacons"), QStringLiteral("1.0"));
        EXPECT_EQ(line.choose(commandLine(row.arguments)), CommandLineRequest::Error) << row.name;
        const std::string said = text(line.errorText());
        const std::string expected = std::string("Beacons: ") + row.error;
        EXPECT_EQ(said.substr(0, expected.size()), expected) << row.name;
    }
}

TEST(CommandLine, QtOptionsAreLeftOutAsQtTakesThem) {
    struct Row {
        const char* name;
        std::initializer_list<const char*> arguments;
        std::initializer_list<const char*> left;
    };
    const Row rows[] = {
        {"value after", {"-style", "fusion", "--version"}, {"--version"}},
        {"value joined", {"--style=fusion", "-qmljsdebugger=port:1"}, {}},
        {"flags", {"-reverse", "--widgetcount", "x"}, {"x"}},
        {"joined value where Qt takes none",
         {"-platform=xcb", "-reverse=1"},
         {"-platform=xcb", "-reverse=1"}},
        {"ours and unknown stay",
         {"--analyse", "a.wav", "--bogus"},
         {"--analyse", "a.wav", "--bogus"}},
        {"a value missing at the end", {"--help", "-style"}, {"--help"}},
        {"nothing after -- is Qt's", {"--", "-style", "fusion"}, {"--", "-style", "fusion"}},
    };
    for (const Row& row : rows) {
        QStringList left{QStringLiteral("Beacons")};
        for (const char* argument : row.left)
            left << QString::fromLatin1(argument);
        EXPECT_EQ(qtOptionsLeftOut(commandLine(row.arguments)), left) << row.name;
    }
}

TEST(CommandLine, SecondReadingRefusesWhatQtLeft) {
    struct Row {
        const char* name;
        std::initializer_list<const char*> arguments;
        const char* error; // null: accepted
    };
    const Row rows[] = {
        {"nothing", {}, nullptr},
        {"unknown option", {"--bogus"}, "Beacons: Unknown option 'bogus'.\n"},
        {"unknown one-dash option", {"-bogus"}, "Beacons: Unknown option 'bogus'.\n"},
        {"stray argument", {"offscreen"}, "Beacons: Unexpected argument 'offscreen'.\n"},
    };
    for (const Row& row : rows) {
        CommandLine line(QStringLiteral("Beacons"), QStringLiteral("1.0"));
        const CommandLineRequest got = line.check(commandLine(row.arguments));
        if (!row.error) {
            EXPECT_EQ(got, CommandLineRequest::Window) << row.name;
            EXPECT_EQ(text(line.errorText()), "") << row.name;
            continue;
        }
        EXPECT_EQ(got, CommandLineRequest::Error) << row.name;
        EXPECT_EQ(text(line.errorText()),
                  std::string(row.error) + "Try 'Beacons --help' for the options.\n")
            << row.name;
    }
}

TEST(CommandLine, VersionAndHelpTexts) {
    CommandLine line(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    EXPECT_EQ(text(line.versionText()), "Beacons 1.0\n");
    const std::string help = text(line.helpText());
    for (const char* part : {"Usage: ", "HF beacon network", "  -h, --help ", "  -v, --version "})
        EXPECT_NE(help.find(part), std::string::npos) << part << " missing from:\n" << help;
    EXPECT_EQ(help.back(), '\n');
}
