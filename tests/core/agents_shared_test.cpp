// What every agent lookup shares: HOME, the bounded tail read and the path comparison rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"
#include "agents/agent_files.h"

namespace orvane {
namespace {

using fs_testing::outcome;
using fs_testing::write_bytes;

class AgentSharedTest : public fs_testing::TempHomeTest {};

struct Command {
    const char* name;
    std::function<Reply()> call;
};

const Command kCommands[] = {
    {"get_codex_latest_session", [] { return get_codex_latest_session(); }},
    {"get_codex_recent_sessions", [] { return get_codex_recent_sessions(std::nullopt); }},
    {"get_codex_threads_after", [] { return get_codex_threads_after("", 0, std::nullopt); }},
    {"get_claude_latest_session", [] { return get_claude_latest_session("/p"); }},
    {"get_claude_latest_session_after", [] { return get_claude_latest_session_after("/p", 0); }},
    {"get_gemini_latest_session", [] { return get_gemini_latest_session("/p"); }},
    {"get_gemini_latest_session_after", [] { return get_gemini_latest_session_after("/p", 0); }},
};

TEST_F(AgentSharedTest, EveryCommandNeedsHomeAsUnicode) {
    ::unsetenv("HOME");
    for (const Command& c : kCommands) EXPECT_EQ(outcome(c.call()), "err environment variable not found") << c.name;
    ::setenv("HOME", "/tmp/b\xE9r\"n\t", 1);
    for (const Command& c : kCommands) {
        EXPECT_EQ(outcome(c.call()), R"(err environment variable was not valid unicode: "/tmp/b\xE9r\"n\t")") << c.name;
    }
}

TEST_F(AgentSharedTest, EveryCommandFindsNothingInAnEmptyHome) {
    const std::string expected[] = {"ok null", "ok []", "ok []", "ok null", "ok null", "ok null", "ok null"};
    for (size_t i = 0; i < std::size(kCommands); ++i) EXPECT_EQ(outcome(kCommands[i].call()), expected[i]) << kCommands[i].name;
    EXPECT_TRUE(fs_testing::names_in(home_).empty()) << "a lookup created something";
}

// A named pipe where a record should be never holds a call: it reads as empty, or fails.
TEST_F(AgentSharedTest, NamedPipesNeverBlock) {
    for (const char* dir : {"/.claude", "/.codex", "/.gemini/tmp/proj/chats"}) fs_testing::make_dirs(home_ + dir);
    for (const char* fifo : {"/.claude/history.jsonl", "/.codex/history.jsonl", "/.codex/state_5.sqlite",
                             "/.gemini/tmp/proj/.project_root", "/.gemini/tmp/proj/chats/a.jsonl"}) {
        ASSERT_EQ(::mkfifo((home_ + fifo).c_str(), 0644), 0) << fifo;
    }
    EXPECT_EQ(outcome(get_claude_latest_session("")), "ok null");
    EXPECT_EQ(outcome(get_codex_latest_session()), "ok null");
    EXPECT_EQ(outcome(get_codex_recent_sessions(std::nullopt)), "ok []");
    EXPECT_EQ(outcome(get_codex_threads_after("", 0, std::nullopt)), "err unable to open database file");
    // The pipe root reads as empty and so names the empty project; the pipe chat, without a
    // writer, reads as empty and fails to parse.
    EXPECT_TRUE(outcome(get_gemini_latest_session("")).starts_with("err [json.exception.parse_error"));
}

TEST_F(AgentSharedTest, ReadFileTailTakesTheLastBytes) {
    const std::string file = root_ + "/f";
    const struct {
        const char* name;
        std::string content;
        uint64_t max_bytes;
        std::string expected;
    } cases[] = {
        {"empty file", "", 4, ""},
        {"shorter than the bound", "abc", 4, "abc"},
        {"exactly the bound", "abcd", 4, "abcd"},
        {"longer than the bound", "abcdef", 4, "cdef"},
        {"bound zero", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        write_bytes(file, c.content);
        const Result<std::string> tail = read_file_tail(file, c.max_bytes);
        ASSERT_TRUE(tail) << c.name << ": " << tail.error();
        EXPECT_EQ(*tail, c.expected) << c.name;
    }
    EXPECT_EQ(read_file_tail(root_ + "/missing", 4).error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(fs_testing::is_os_error("err " + read_file_tail(root_, 4).error()));
}

TEST_F(AgentSharedTest, TrimTrailingSlashesRemovesOnlySlashesAtTheEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/", "/a/b"}, {"/a/b///", "/a/b"}, {"/", ""}, {"///", ""}, {"", ""}, {"a\\", "a\\"},
        {"a\\/", "a\\"},   {"/A/b ", "/A/b "}, {"/a/./", "/a/."}, {"//a", "//a"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(trim_trailing_slashes(text), expected) << text;
}

}  // namespace
}  // namespace orvane
