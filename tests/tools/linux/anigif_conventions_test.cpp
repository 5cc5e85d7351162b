// What a user tries first: help on stdout with success, the version, and usage errors
// kept apart from help (on stderr, exit code 2).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/tools/anigif_program.h"

namespace {

// Runs the program with help, version and faulty arguments and checks which stream the text lands
// on and with which exit code. The tests share this list of commands, so a name added here must
// appear in the general help and must answer its own help request. Output is captured with stdout
// and stderr apart, since the split between them is what is being checked.
const std::vector<std::string> kCommands = {"info", "frames", "snapshot", "design", "play", "saver"};

TEST(AnigifConventions, HelpGoesToStdoutAndSucceeds) {
    for (const std::string args : {"--help", "-h"}) {
        SCOPED_TRACE(args);
        const testtools::Captured run = testtools::RunAnigifCaptured(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        // The line break, indent and trailing space tie the match to a command at the start of its
        // own help line, not to a mention elsewhere.
        for (const std::string& command : kCommands)
            EXPECT_NE(run.out.find("\n  anigif " + command + " "), std::string::npos) << command;
    }
}

TEST(AnigifConventions, CommandHelpShowsThatCommandsUsageWithoutRunningIt) {
    for (const std::string& command : kCommands) {
        // The third form puts --help after a file name that is never created: help must win before
        // the file is opened.
        for (const std::string& args : {command + " --help", command + " -h", command + " some.gif --help"}) {
            SCOPED_TRACE(args);
            // Run, `saver` or `play` would need a screen; there is none.
            const testtools::Captured run = testtools::RunAnigifCaptured(args, "DISPLAY= SDL_VIDEODRIVER=none");
            EXPECT_EQ(run.exitCode, 0);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // "starts with" check.
            EXPECT_EQ(run.out.rfind("usage: anigif " + command + " ", 0), 0u) << run.out;
            EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(AnigifConventions, VersionIsOneLine) {
    const testtools::Captured run = testtools::RunAnigifCaptured("--version");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("anigif [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.out;
}

TEST(AnigifConventions, MistakesStayUsageErrorsOnStderr) {
    // The empty string runs the program with no arguments at all, and "info" is a real command
    // without the file it needs.
    for (const std::string args : {"", "nosuchcommand", "--nosuchoption", "info"}) {
        SCOPED_TRACE(args);
        const testtools::Captured run = testtools::RunAnigifCaptured(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
}

}  // namespace
