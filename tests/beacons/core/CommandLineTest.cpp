// The two readings of the command line: the first chooses what to start and
// lets Qt's own options through; the second, for the window, refuses anything
// unknown.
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
        {"unknown option, left to the second reading", {"--bogus"}, CommandLineRequest::Window},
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
    EXPECT_EQ(a.startUtc, 1767225610);
    EXPECT_EQ(a.band, 2);
    EXPECT_EQ(a.centreHz, 650);
    EXPECT_EQ(a.csvFile, "a.csv");
    EXPECT_EQ(a.historyFile, "");

    CommandLine byDefault(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(byDefault.choose(commandLine({"--analyse", "a.wav", "--start", "2026-01-01"})),
              CommandLineRequest::Analyse);
    EXPECT_EQ(byDefault.analyseJob().band, 0);
    EXPECT_EQ(byDefault.analyseJob().centreHz, 800);

    CommandLine exporting(QStringLiteral("Beacons"), QStringLiteral("1.0"));
    ASSERT_EQ(exporting.choose(commandLine({"--export-history", "x.csv", "--to", "2026-01-01"})),
              CommandLineRequest::ExportHistory);
    EXPECT_EQ(exporting.exportJob().toUtc, 1767225600);
    EXPECT_LT(exporting.exportJob().fromUtc, 0) << "from the first report";
    EXPECT_FALSE(exporting.exportJob().simulated);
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
