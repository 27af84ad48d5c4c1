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
    };
    for (const Row& row : rows) {
        CommandLine line(QStringLiteral("Beacons"), QStringLiteral("1.0"));
        EXPECT_EQ(line.choose(commandLine(row.arguments)), row.expected) << row.name;
        EXPECT_EQ(line.errorText().isEmpty(), row.expected != CommandLineRequest::Error)
            << row.name;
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
