// The program started with options, as from a shell: what it prints, where,
// and its exit status. Started without a display: the version, the help and a
// refused command line must not need one.
#include "RunProgram.h"

#include <gtest/gtest.h>

namespace {

using beacons::test::runProgram;
using Outcome = beacons::test::ProgramRun;

const std::string kHint = "Try 'Beacons --help' for the options.\n";

TEST(CommandLineRun, VersionAndHelpWithoutADisplay) {
    struct Row {
        const char* name;
        QStringList arguments;
        std::string outStart; // what standard output starts with
    };
    const Row rows[] = {
        {"--version", {"--version"}, "Beacons " BEACONS_VERSION "\n"},
        {"-v", {"-v"}, "Beacons " BEACONS_VERSION "\n"},
        {"Qt's options before --version", {"-style", "fusion", "--version"}, "Beacons "},
        {"--help", {"--help"}, "Usage: "},
        {"-h", {"-h"}, "Usage: "},
    };
    for (const Row& row : rows) {
        const Outcome run = runProgram(row.arguments);
        EXPECT_EQ(run.exitCode, 0) << row.name << "\n" << run.err;
        EXPECT_EQ(run.out.substr(0, row.outStart.size()), row.outStart) << row.name;
        EXPECT_EQ(run.err, "") << row.name;
    }
    const Outcome version = runProgram({"--version"});
    EXPECT_EQ(version.out, "Beacons " BEACONS_VERSION "\n");
    const Outcome help = runProgram({"--help"});
    EXPECT_NE(help.out.find("-v, --version"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << help.out;
}

// Refused before the window exists: a message on standard error, nothing on
// standard output, exit status 2. An option this program does not know can
// be told from Qt's own only once QApplication has taken those out, so those
// rows run on the offscreen platform.
TEST(CommandLineRun, RefusedCommandLinesEndWithStatusTwo) {
    struct Row {
        const char* name;
        QStringList arguments;
        QString platform;
        std::string err;
    };
    const Row rows[] = {
        {"value for --version",
         {"--version=2"},
         QString(),
         "Beacons: Unexpected value after '--version'.\n" + kHint},
        {"unknown option", {"--bogus"}, "offscreen", "Beacons: Unknown option 'bogus'.\n" + kHint},
        {"unknown option among Qt's",
         {"-style", "fusion", "--bogus", "-reverse"},
         "offscreen",
         "Beacons: Unknown option 'bogus'.\n" + kHint},
        {"stray argument",
         {"monitor"},
         "offscreen",
         "Beacons: Unexpected argument 'monitor'.\n" + kHint},
    };
    for (const Row& row : rows) {
        const Outcome run = runProgram(row.arguments, row.platform);
        EXPECT_EQ(run.exitCode, 2) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        // The offscreen platform may warn about its environment first.
        ASSERT_GE(run.err.size(), row.err.size()) << row.name << ": " << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - row.err.size()), row.err) << row.name;
    }
}

} // namespace
