/*
 * Runs parse_command_line over a table of argument lists, each with a working directory, and
 * compares the action, folder, left-out folders and error it returns. The cases need no real
 * folders, since paths are worked out from the text alone. Two further tests check the usage and
 * version texts that belong to the help and version actions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace orvane {
namespace {

using Action = CommandLine::Action;

struct LineCase {
    // Also the source of the test's name, so it must stay unique after every character other than
    // letters and digits has become "_".
    const char* name;
    std::vector<std::string> args;
    const char* cwd;
    Action action;
    const char* folder;                // run: the folder handed to the page
    std::vector<std::string> ignored;  // run: folders left out
    const char* error_part;            // usage_error: a part of the message
};

// Arguments are read from left to right and the first deciding option wins: "--help --bogus" gives
// help, while "--bogus --help" gives an error. In "./proj/../proj//src/." from /home/me, ".."
// takes back the first proj and the dots and the extra slash vanish, which leaves
// /home/me/proj/src. The first folder is made absolute, while the ignored ones stay as typed: "c"
// remains "c".
const LineCase kLineCases[] = {
    {"no argument keeps the picker", {}, "/home/me", Action::run, "", {}, nullptr},
    {"relative folder joins the cwd", {"proj"}, "/home/me", Action::run, "/home/me/proj", {}, nullptr},
    {"trailing slash from completion", {"proj/"}, "/home/me", Action::run, "/home/me/proj", {}, nullptr},
    {"dot steps and doubled slashes", {"./proj/../proj//src/."}, "/home/me", Action::run, "/home/me/proj/src", {}, nullptr},
    {"dot is the cwd", {"."}, "/home/me", Action::run, "/home/me", {}, nullptr},
    {"parent of the root is the root", {".."}, "/", Action::run, "/", {}, nullptr},
    {"absolute folder ignores the cwd", {"/srv/app/"}, "/home/me", Action::run, "/srv/app", {}, nullptr},
    {"root stays the root", {"//"}, "/home/me", Action::run, "/", {}, nullptr},
    {"names are not case-folded", {"Proj"}, "/home/Me", Action::run, "/home/Me/Proj", {}, nullptr},
    {"a lone dash is a folder", {"-"}, "/w", Action::run, "/w/-", {}, nullptr},
    {"double dash ends the options", {"--", "--help"}, "/w", Action::run, "/w/--help", {}, nullptr},
    {"more folders: the first opens", {"a", "/b", "c"}, "/w", Action::run, "/w/a", {"/b", "c"}, nullptr},
    {"help", {"--help"}, "/w", Action::help, "", {}, nullptr},
    {"short help", {"-h"}, "/w", Action::help, "", {}, nullptr},
    {"version after a folder", {"proj", "--version"}, "/w", Action::version, "", {}, nullptr},
    {"first of help and an unknown wins", {"--help", "--bogus"}, "/w", Action::help, "", {}, nullptr},
    {"unknown long option", {"--bogus", "--help"}, "/w", Action::usage_error, "", {}, "unknown option: --bogus"},
    {"unknown short option", {"proj", "-x"}, "/w", Action::usage_error, "", {}, "unknown option: -x"},
    {"option with a value is unknown", {"--help=all"}, "/w", Action::usage_error, "", {}, "--help=all"},
    {"empty folder name", {""}, "/w", Action::usage_error, "", {}, "empty"},
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, DecidesWhatToDo) {
    const LineCase& c = GetParam();
    const CommandLine line = parse_command_line(c.args, c.cwd);
    // Compared as integers so that a mismatch prints as two numbers. It stops the case, because
    // the other fields mean little under the wrong action.
    ASSERT_EQ(static_cast<int>(line.action), static_cast<int>(c.action));
    // Checked for every action: "proj --version" must give an empty folder although one was named
    // first.
    EXPECT_EQ(line.folder, c.folder);
    EXPECT_EQ(line.ignored, c.ignored);
    // A row without an error part demands an empty error, not just an unchecked one.
    if (c.error_part == nullptr) {
        EXPECT_EQ(line.error, "");
    } else {
        EXPECT_NE(line.error.find(c.error_part), std::string::npos) << line.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "dot is the cwd" becomes "dot_is_the_cwd".
                             std::string n = info.param.name;
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(CommandLineTexts, UsageNamesTheProgramAndEveryOption) {
    const std::string usage = usage_text("orvane", "What it is.");
    // rfind with position 0 can match at the very start alone, which makes this a prefix test.
    EXPECT_EQ(usage.rfind("Usage: orvane [FOLDER]\nWhat it is.\n", 0), 0u) << usage;
    for (const char* option : {"FOLDER", "-h, --help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(CommandLineTexts, VersionIsOneLineWithTheProgramName) {
    const std::string version = version_text();
    EXPECT_EQ(version.rfind("orvane ", 0), 0u) << version;
    // The first newline must be the last character, so there is one line and it is ended. Text
    // without a newline gives npos and fails as well.
    EXPECT_EQ(version.find('\n'), version.size() - 1) << version;
}

}  // namespace
}  // namespace orvane
