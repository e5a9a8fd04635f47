// Choosing and preparing a session's shell: program, environment, working directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "process_probe.h"
#include "base/web_engine_options.h"
#include "sessions/shell_launch.h"

namespace orvane {
namespace {

using Entries = std::vector<std::string>;

// Compares whole "NAME=value" strings, so a variable that is still set but to another value counts
// as missing. That lets a row demand TERM=xterm-256color and forbid TERM=dumb at once.
bool contains(const Entries& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// base is the input of build_shell_environment; present must turn up in its result and absent must
// not. Entries in neither list go unnoticed, so a row need not mention the terminal variables that
// are added to its base.
struct EnvironmentCase {
    const char* name;
    Entries base;
    Entries present;
    Entries absent;
};

// Row names become test names, so they must still differ once punctuation and spaces have turned
// into underscores.
const EnvironmentCase kEnvironmentCases[] = {
    {"unrelated entries pass through in order", {"PATH=/bin", "LANG=C.UTF-8", "NOEQUALS"},
     {"PATH=/bin", "LANG=C.UTF-8", "NOEQUALS"}, {}},
    {"terminal variables replace inherited ones",
     {"TERM=dumb", "COLORTERM=no", "TERM_PROGRAM=other", "TERM_PROGRAM_VERSION=9"},
     {"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=pinloom", "TERM_PROGRAM_VERSION=0.1.0"},
     {"TERM=dumb", "COLORTERM=no", "TERM_PROGRAM=other", "TERM_PROGRAM_VERSION=9"}},
    {"terminal variables are added when missing", {},
     {"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=pinloom", "TERM_PROGRAM_VERSION=0.1.0"}, {}},
    {"package prefix removed in every letter case",
     {"npm_config_prefix=a", "NPM_CONFIG_PREFIX=b", "Npm_Config_Prefix=c", "nPM_CONFIG_PREFIx=d"}, {},
     {"npm_config_prefix=a", "NPM_CONFIG_PREFIX=b", "Npm_Config_Prefix=c", "nPM_CONFIG_PREFIx=d"}},
    {"keys and model choices removed",
     {"ANTHROPIC_API_KEY=k", "ANTHROPIC_BASE_URL=u", "ANTHROPIC_MODEL=m", "ANTHROPIC_DEFAULT_HAIKU_MODEL=h",
      "ANTHROPIC_DEFAULT_SONNET_MODEL=s", "ANTHROPIC_DEFAULT_OPUS_MODEL=o", "CLAUDE_CODE_SUBAGENT_MODEL=c",
      "KIMI_API_KEY=k", "anthropic_api_key=lower", "ANTHROPIC_API_KEY="},
     {},
     {"ANTHROPIC_API_KEY=k", "ANTHROPIC_BASE_URL=u", "ANTHROPIC_MODEL=m", "ANTHROPIC_DEFAULT_HAIKU_MODEL=h",
      "ANTHROPIC_DEFAULT_SONNET_MODEL=s", "ANTHROPIC_DEFAULT_OPUS_MODEL=o", "CLAUDE_CODE_SUBAGENT_MODEL=c",
      "KIMI_API_KEY=k", "anthropic_api_key=lower", "ANTHROPIC_API_KEY="}},
    {"names that only start like a removed one stay", {"ANTHROPIC_API_KEY_FILE=f", "KIMI=k", "term=lower"},
     {"ANTHROPIC_API_KEY_FILE=f", "KIMI=k", "term=lower"}, {}},
    {"the web engine's options removed, other engine variables kept",
     {"JSC_useGenerationalGC=false", "JSC_useGenerationalGC=true", "JSC_logGC=1"}, {"JSC_logGC=1"},
     {"JSC_useGenerationalGC=false", "JSC_useGenerationalGC=true"}},
};

// The plain TEST further down shares this name without using this fixture: the instantiated suite
// is registered as "Layers/EnvironmentTest", so the two do not mix.
class EnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentTest, SetsFourAndRemovesTen) {
    const EnvironmentCase& c = GetParam();
    const Entries built = build_shell_environment(c.base);
    for (const std::string& entry : c.present) EXPECT_TRUE(contains(built, entry)) << entry;
    for (const std::string& entry : c.absent) EXPECT_FALSE(contains(built, entry)) << entry;
    // contains() would also be satisfied by a second TERM entry, hence the count. The "=" keeps
    // TERM_PROGRAM out of it, and the case-sensitive match keeps out "term=lower".
    EXPECT_EQ(std::count_if(built.begin(), built.end(), [](const std::string& e) { return e.starts_with("TERM="); }), 1);
    // The inherited order is kept.
    Entries kept;
    // Keeps the inherited entries in the order of the result; the loop below keeps the surviving
    // ones in the order of the base. Added entries fall out here because the base lacks them. In
    // the row that replaces the terminal variables both lists end up empty.
    for (const std::string& entry : built) if (contains(c.base, entry)) kept.push_back(entry);
    Entries expected_order;
    for (const std::string& entry : c.base) if (contains(built, entry)) expected_order.push_back(entry);
    EXPECT_EQ(kept, expected_order);
}

INSTANTIATE_TEST_SUITE_P(Layers, EnvironmentTest, ::testing::ValuesIn(kEnvironmentCases), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest accepts only letters, digits and underscores in these names. The cast matters
    // because isalnum is undefined for negative char values.
    for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Builds its input from kWebEngineOptions itself, so an option added to that list is covered
// without a new table row.
TEST(EnvironmentTest, NoWebEngineOptionReachesAShell) {
    Entries base = {"PATH=/bin"};
    for (const WebEngineOption& option : kWebEngineOptions) {
        base.push_back(std::string(option.name) + "=" + std::string(option.value));
    }
    const Entries built = build_shell_environment(base);
    for (const WebEngineOption& option : kWebEngineOptions) {
        // Matching up to the "=" finds the option whatever its value, without catching a longer
        // name that starts the same.
        const std::string prefix = std::string(option.name) + "=";
        EXPECT_FALSE(std::any_of(built.begin(), built.end(), [&](const std::string& e) { return e.starts_with(prefix); }))
            << option.name;
    }
    // Guards against passing with an empty result.
    EXPECT_TRUE(contains(built, "PATH=/bin"));
}

// The fallback depends on the machine and user, so the expected value is worked out here: the
// user's passwd shell if it is set and executable, else /bin/sh. getpwuid gives null for a user
// without an entry. Returning a string copies the name out of storage that a later getpwuid call
// may overwrite.
std::string passwd_shell_or_sh() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry && entry->pw_shell && *entry->pw_shell && ::access(entry->pw_shell, X_OK) == 0) return entry->pw_shell;
    return "/bin/sh";
}

TEST(DefaultShell, UsesShellVariableOnlyWhenItNamesAnExecutableFile) {
    testing::TempDir dir;
    const std::string plain = dir.path() + "/plain";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the checks. New files get no execute permission, which is what sets this one apart from the
    // other.
    std::ofstream(plain) << "#!/bin/sh\n";
    const std::string executable = dir.path() + "/myshell";
    std::ofstream(executable) << "#!/bin/sh\n";
    ::chmod(executable.c_str(), 0755);
    // nullptr stands for an unset variable. The folder row matters because folders normally carry
    // execute permission too, so a test with access() and X_OK alone would take one for a shell.
    struct Case {
        const char* name;
        const char* shell_variable;
        std::string expected;
    } cases[] = {
        {"executable file", executable.c_str(), executable},
        {"file without execute permission", plain.c_str(), passwd_shell_or_sh()},
        {"missing file", "/nonexistent/shell", passwd_shell_or_sh()},
        {"a folder", dir.path().c_str(), passwd_shell_or_sh()},
        {"empty", "", passwd_shell_or_sh()},
        {"unset", nullptr, passwd_shell_or_sh()},
    };
    for (const Case& c : cases) EXPECT_EQ(default_shell_program(c.shell_variable), c.expected) << c.name;
}

TEST(WorkingDirectory, GivenFolderElseHomeFromTheShellEnvironmentElseNothing) {
    testing::TempDir given, home;
    const std::string file = given.path() + "/file";
    std::ofstream(file) << "x";
    // HOME is looked up in the entries passed in, not in the test process's own environment, and
    // it need not come first.
    const Entries with_home = {"A=1", "HOME=" + home.path()};
    EXPECT_EQ(choose_working_directory(given.path(), with_home), given.path());
    // The path exists but is no folder, so it is passed over just like a missing choice.
    EXPECT_EQ(choose_working_directory(file, with_home), home.path());
    EXPECT_EQ(choose_working_directory(std::nullopt, with_home), home.path());
    EXPECT_EQ(choose_working_directory(std::string(), with_home), home.path());
    // HOME has to be a folder as well; there is no further fallback after it.
    EXPECT_EQ(choose_working_directory(std::nullopt, Entries{"HOME=" + file}), std::nullopt);
    // An entry without "=" and one with an empty value both count as no home, rather than giving
    // an empty path.
    EXPECT_EQ(choose_working_directory(std::nullopt, Entries{"HOME", "HOME="}), std::nullopt);
    EXPECT_EQ(choose_working_directory(std::nullopt, Entries{}), std::nullopt);
}

}  // namespace
}  // namespace orvane
