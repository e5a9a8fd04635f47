// Telling an agent from its process: /proc's stat and cmdline parsed, argv lists recognised,
// and the foreground group's tree of processes. Pure functions, checked over tables.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "agents/agent_process.h"
#include "platform/posix/process_table.h"

namespace orvane {
namespace {

// A stat line as the kernel writes it, with `name` as the command and the given fields.
std::string stat_line(int pid, const std::string& name, char state, int ppid, int pgrp, unsigned long long start) {
    // The sixteen fixed numbers after pgrp fill fields 6 to 21, which puts `start` in field 22,
    // where the parser looks for the start time. Adding or dropping one shifts it.
    std::string line = std::to_string(pid) + " (" + name + ") " + state + " " + std::to_string(ppid) + " " +
                       std::to_string(pgrp) + " 3371 34816 17422 4194304 101 0 0 0 0 0 0 0 20 0 1 0 " +
                       std::to_string(start) + " 6184960 376 18446744073709551615 0 0 0 0\n";
    return line;
}

// The command name may itself hold spaces and parentheses, so fields can only be counted from the
// last one that closes. In "5 (a) (b ) x) S 1 5" a split at the first would take "(b" for the
// state.
TEST(ProcessTable, StatLinesAreParsedAfterTheLastParenthesis) {
    const struct {
        const char* what;
        std::string line;
        // The order here is pid, ppid, pgrp, state, start, unlike the arguments of stat_line,
        // where the state comes before ppid. nullopt means the whole line is refused; no partly
        // filled result is accepted.
        std::optional<ProcessStat> expected;
    } cases[] = {
        {"plain", stat_line(17428, "cat", 'R', 17422, 17422, 262818), ProcessStat{17428, 17422, 17422, 'R', 262818}},
        {"name with spaces and parentheses", stat_line(5, "a) (b ) x", 'S', 1, 5, 99), ProcessStat{5, 1, 5, 'S', 99}},
        {"zombie", stat_line(9, "sh", 'Z', 2, 9, 7), ProcessStat{9, 2, 9, 'Z', 7}},
        {"empty", "", std::nullopt},
        {"no name", "12 S 1 1", std::nullopt},
        {"cut before field 22", "12 (x) S 1 12 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0", std::nullopt},
        {"letters in the pid field", "1a (x) S 1 12 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 5 6", std::nullopt},
        {"negative start time", "12 (x) S 1 12 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 -5 6", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<ProcessStat> got = parse_process_stat(c.line);
        // Asserted, not expected, because the comparisons below dereference both optionals. When
        // both are empty the case is done.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->pid, c.expected->pid) << c.what;
        EXPECT_EQ(got->ppid, c.expected->ppid) << c.what;
        EXPECT_EQ(got->pgrp, c.expected->pgrp) << c.what;
        EXPECT_EQ(got->state, c.expected->state) << c.what;
        EXPECT_EQ(got->start_time, c.expected->start_time) << c.what;
    }
}

// The key must start its line and be followed by plain digits to the end of the line, so "xbtime
// 5", "17x" and "-5" give nothing. A last line without a newline still counts.
TEST(ProcessTable, BootTimeIsTheBtimeLineAndAProcessStartIsCountedFromIt) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    const Case cases[] = {
        {"cpu  1 2 3\nintr 5\nbtime 1797370000\nprocesses 9\n", 1797370000},
        {"btime 1797370000", 1797370000},
        {"cpu 1\n", std::nullopt},
        {"btime \n", std::nullopt},
        {"btime 17x\n", std::nullopt},
        {"btime -5\n", std::nullopt},
        {"xbtime 5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_boot_time(c.text), c.seconds) << c.text;
    // This very process started after boot and not after now.
    std::ifstream stat_file("/proc/self/stat");
    std::string line;
    std::getline(stat_file, line);
    // The parser and the clock conversion are tried together on a real kernel line, whose start
    // time is counted from boot and so means nothing until the boot time is added.
    const std::optional<ProcessStat> self = parse_process_stat(line);
    ASSERT_TRUE(self.has_value());
    const std::optional<int64_t> started = process_start_ms(self->start_time);
    ASSERT_TRUE(started.has_value());
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // The extra 1000 ms allows for a boot time known only in whole seconds, which can put the
    // computed start slightly after the real one.
    EXPECT_LE(*started, now + 1000);
    // On a machine that has been up for more than an hour, this bound fails if the ticks since
    // boot are left out and the boot time itself is returned.
    EXPECT_GT(*started, now - 3600 * 1000) << "a test process started within the hour";
}

// NULs separate arguments when there are any between them, so "/a b/codex" keeps its space; text
// without a NUL is split at spaces. NULs at the end are padding and add no arguments, while the
// empty argument in "sh\0\0x\0" is kept because another follows it.
TEST(ProcessTable, CommandLinesSplitAtNulOrAtSpacesWhenRewritten) {
    using Args = std::vector<std::string>;
    const struct {
        const char* what;
        // The byte strings with NULs need their explicit length, since building from the literal
        // alone would stop at the first NUL. For example, 20 is 4+1 for node, 10+1 for the path
        // and 3+1 for --x.
        std::string bytes;
        Args expected;
    } cases[] = {
        {"arguments", std::string("node\0/a b/codex\0--x\0", 20), {"node", "/a b/codex", "--x"}},
        {"an empty argument kept", std::string("sh\0\0x\0", 6), {"sh", "", "x"}},
        {"rewritten title", "npm exec claude", {"npm", "exec", "claude"}},
        {"title padded with NULs", std::string("claude\0\0\0\0", 10), {"claude"}},
        {"kernel thread or zombie", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.bytes), c.expected) << c.what;
}

// A native program is known by the last part of its path. For a JavaScript runtime the script
// decides: the first argument that is neither an option nor an option's value. So `--require
// /tmp/hook.js /opt/claude` is claude, while `--require /x/claude /x/server.js` is not. A script
// called index.js is known by its package folder, which must match whole: @openai/codex-sdk is not
// @openai/codex.
TEST(AgentRecognition, ArgvListsOfEachWayToStartAnAgent) {
    using Args = std::vector<std::string>;
    // A typed empty optional, so that the rows expecting no agent can name it.
    const std::optional<AgentKind> none;
    const struct {
        Args argv;
        std::optional<AgentKind> expected;
    } cases[] = {
        // native programs, however named on the command line
        {{"claude"}, AgentKind::claude},
        {{"claude", "--resume", "3d6c9c0d"}, AgentKind::claude},
        {{"/home/me/.npm-global/lib/node_modules/@anthropic-ai/claude-code/bin/claude.exe"}, AgentKind::claude},
        {{"/usr/lib/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex", "resume", "x"},
         AgentKind::codex},
        {{"./node_modules/.bin/gemini"}, AgentKind::gemini},
        // JavaScript runtimes given the agent's script
        {{"node", "/home/me/proj/node_modules/.bin/codex"}, AgentKind::codex},
        {{"/usr/bin/node", "--max-old-space-size=8192", "/usr/lib/node_modules/.bin/gemini"}, AgentKind::gemini},
        {{"nodejs", "--require", "/tmp/hook.js", "/opt/claude"}, AgentKind::claude},
        {{"bun", "/x/node_modules/@google/gemini-cli/dist/index.js"}, AgentKind::gemini},
        {{"node", "/x/node_modules/@openai/codex/bin/codex.js", "resume"}, AgentKind::codex},
        {{"node", "--", "/x/gemini.mjs"}, AgentKind::gemini},
        // launchers and look-alikes: not the agent itself
        {{"node", "/usr/lib/node_modules/npm/bin/npx-cli.js", "claude"}, none},
        {{"npm", "exec", "@openai/codex"}, none},
        {{"npx", "claude"}, none},
        {{"bash", "/home/me/bin/my-claude"}, none},
        {{"sh", "-c", "claude"}, none},
        {{"node", "-e", "require('/x/claude')"}, none},
        {{"node", "--require", "/x/claude", "/x/server.js"}, none},
        {{"node", "/x/node_modules/@openai/codex-sdk/index.js"}, none},
        {{"python3", "/x/codex"}, none},
        {{"claudette"}, none},
        {{"claude-wrapper"}, none},
        {{"node"}, none},
        {{}, none},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.argv) shown += arg + " ";
        EXPECT_EQ(recognise_agent(c.argv), c.expected) << shown;
    }
}

// Names are matched exactly, with no folding of case and no trimming, so "Claude" and "claude "
// are unknown kinds.
TEST(AgentRecognition, KindNamesRoundTrip) {
    for (AgentKind kind : {AgentKind::claude, AgentKind::codex, AgentKind::gemini}) {
        EXPECT_EQ(agent_kind_from_name(agent_kind_name(kind)), kind);
    }
    for (const char* other : {"", "Claude", "claude ", "npx"}) EXPECT_EQ(agent_kind_from_name(other), std::nullopt);
}

// The start time is derived from the pid, so each process of a table gets a different one.
ProcessStat process(pid_t pid, pid_t ppid, pid_t pgrp) { return ProcessStat{pid, ppid, pgrp, 'S', 1000u + pid}; }

// Writes each member as pid@depth followed by a space, in the order returned. The expected strings
// therefore fix the order as well as the members, and end in a space unless the tree is empty.
std::string tree_of(const std::vector<ProcessStat>& table, pid_t group) {
    std::string text;
    for (const TreeMember& member : foreground_tree(table, group)) {
        text += std::to_string(member.stat.pid) + "@" + std::to_string(member.depth) + " ";
    }
    return text;
}

// A root is a group member whose parent is outside the group; its descendants follow whatever
// group they are in, which is why background job 20 appears under shell 10. Siblings come by pid,
// not by table order: 51 is listed before 50 but printed after it. In the cycle, 5 and 6 are each
// other's parent, so neither is a root and the tree is empty.
TEST(ForegroundTree, GroupMembersAndAllTheirDescendants) {
    const struct {
        const char* what;
        std::vector<ProcessStat> table;
        pid_t group;
        std::string expected;
    } cases[] = {
        {"idle shell with a background job", {process(1, 0, 1), process(10, 1, 10), process(20, 10, 20)}, 10,
         "10@0 20@1 "},
        {"npx, its shell, the launcher and its native child, listed out of order",
         {process(10, 1, 10), process(43, 42, 30), process(30, 10, 30), process(42, 31, 30), process(31, 30, 30)}, 30,
         "30@0 31@1 42@2 43@3 "},
        {"a pipeline: two roots under the shell", {process(10, 1, 10), process(51, 10, 50), process(50, 10, 50)}, 50,
         "50@0 51@0 "},
        {"a child that left the group stays listed", {process(10, 1, 10), process(30, 10, 30), process(60, 30, 60)},
         30, "30@0 60@1 "},
        {"no process of the group", {process(10, 1, 10)}, 99, ""},
        {"a cycle from pids reused mid-scan ends", {process(5, 6, 7), process(6, 5, 7)}, 7, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_of(c.table, c.group), c.expected) << c.what;
}

}  // namespace
}  // namespace orvane
