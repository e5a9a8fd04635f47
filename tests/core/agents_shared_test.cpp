// What every agent lookup shares: HOME, the bounded record read and the path comparison rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

using fs_testing::outcome;
using fs_testing::write_bytes;

class AgentSharedTest : public fs_testing::TempHomeTest {};

// Each call has its arguments fixed, so the same list can be run under different values of HOME.
// HOME has to be read on every call, since the list is built once, before the tests change it.
struct Command {
    const char* name;
    std::function<Reply()> call;
};

// The order matters: the empty-home test pairs these entries with its expected replies by
// position.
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
    // The byte E9 followed by "r" is not valid UTF-8. The error shows it as \xE9 and escapes the
    // quote and the tab as well, so the message itself stays printable text.
    for (const Command& c : kCommands) {
        EXPECT_EQ(outcome(c.call()), R"(err environment variable was not valid unicode: "/tmp/b\xE9r\"n\t")") << c.name;
    }
}

TEST_F(AgentSharedTest, EveryCommandFindsNothingInAnEmptyHome) {
    // The second and third commands return lists, so nothing found is [] for them and null for the
    // others. Missing folders are not errors.
    const std::string expected[] = {"ok null", "ok []", "ok []", "ok null", "ok null", "ok null", "ok null"};
    for (size_t i = 0; i < std::size(kCommands); ++i) EXPECT_EQ(outcome(kCommands[i].call()), expected[i]) << kCommands[i].name;
    // This also covers the SQLite lookups, which could otherwise leave a new empty database
    // behind.
    EXPECT_TRUE(fs_testing::names_in(home_).empty()) << "a lookup created something";
}

// A named pipe where a record should be never holds a call: it is refused, or reads as empty.
TEST_F(AgentSharedTest, NamedPipesNeverBlock) {
    for (const char* dir : {"/.claude", "/.codex", "/.gemini/tmp/proj/chats"}) fs_testing::make_dirs(home_ + dir);
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a lookup
    // that opens one plainly would hang the test instead of failing a comparison.
    for (const char* fifo : {"/.claude/history.jsonl", "/.codex/history.jsonl", "/.codex/state_5.sqlite",
                             "/.gemini/tmp/proj/.project_root", "/.gemini/tmp/proj/chats/a.jsonl"}) {
        ASSERT_EQ(::mkfifo((home_ + fifo).c_str(), 0644), 0) << fifo;
    }
    const std::string refused = "err Not a regular file: a named pipe";
    EXPECT_EQ(outcome(get_claude_latest_session("")), refused);
    EXPECT_EQ(outcome(get_codex_latest_session()), refused);
    EXPECT_EQ(outcome(get_codex_recent_sessions(std::nullopt)), refused);
    EXPECT_EQ(outcome(get_codex_threads_after("", 0, std::nullopt)), "err unable to open database file");
    // The pipe root cannot be read, so counts as empty and names the empty project; its pipe
    // chat is refused.
    EXPECT_EQ(outcome(get_gemini_latest_session("")), refused);
}

// Head and tail cut a longer file to the bound: "abcdef" with bound 4 gives "abcd" or "cdef".
// Whole never cuts. A file exactly at the cap is returned, and one byte more is an error, so a
// caller cannot mistake part of a record for all of it.
TEST_F(AgentSharedTest, ReadRecordFileTakesTheAskedPart) {
    const std::string file = root_ + "/f";
    const struct {
        const char* name;
        std::string content;
        RecordPart part;
        uint64_t cap;
        std::string expected;  // the bytes, or "err " and the message
    } cases[] = {
        {"empty file", "", RecordPart::tail, 4, ""},
        {"shorter than the bound", "abc", RecordPart::tail, 4, "abc"},
        {"exactly the bound", "abcd", RecordPart::tail, 4, "abcd"},
        {"longer than the bound", "abcdef", RecordPart::tail, 4, "cdef"},
        {"bound zero", "abc", RecordPart::tail, 0, ""},
        {"head of a longer file", "abcdef", RecordPart::head, 4, "abcd"},
        {"head of a shorter file", "ab", RecordPart::head, 4, "ab"},
        {"whole file at the cap", "abcd", RecordPart::whole, 4, "abcd"},
        {"whole empty file", "", RecordPart::whole, 4, ""},
        {"whole file over the cap", "abcde", RecordPart::whole, 4, "err File larger than 4 bytes"},
    };
    for (const auto& c : cases) {
        write_bytes(file, c.content);
        const Result<std::string> read = read_record_file(file, c.part, c.cap);
        // Content and error are folded into one string, so a single expected column serves both
        // outcomes.
        EXPECT_EQ(read ? *read : "err " + read.error(), c.expected) << c.name;
    }
    EXPECT_EQ(read_record_file(root_ + "/missing", RecordPart::tail, 4).error(), "No such file or directory (os error 2)");
}

// Only a regular file is read, whatever a link points to, so no record read can block, run
// without end or take more memory than its cap.
TEST_F(AgentSharedTest, ReadRecordFileRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::symlink("/dev/zero", (root_ + "/zero").c_str()), 0);
    ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0644), 0);
    fs_testing::make_dirs(root_ + "/folder");
    write_bytes(root_ + "/big", std::string(5000, 'x'));
    write_bytes(root_ + "/normal", "/home/user/proj\n");
    // The target is relative and is resolved from the link's own folder, root_. A link is
    // followed, and the type of what it points to decides.
    ASSERT_EQ(::symlink("normal", (root_ + "/link").c_str()), 0);
    // The type is checked whatever part is asked for: /dev/zero is refused even for a head, which
    // would have been bounded. The 5000-byte file fails as a whole but gives its first 4096 bytes
    // as a head.
    const struct {
        const char* name;
        RecordPart part;
        std::string expected;
    } cases[] = {
        {"zero", RecordPart::whole, "err Not a regular file: a device"},
        {"zero", RecordPart::head, "err Not a regular file: a device"},
        {"pipe", RecordPart::tail, "err Not a regular file: a named pipe"},
        {"folder", RecordPart::whole, "err Is a directory (os error 21)"},
        {"big", RecordPart::whole, "err File larger than 4096 bytes"},
        {"big", RecordPart::head, std::string(4096, 'x')},
        {"normal", RecordPart::whole, "/home/user/proj\n"},
        {"link", RecordPart::whole, "/home/user/proj\n"},
    };
    // The names in the table are relative and are looked up from this open folder, not from the
    // working directory.
    const UniqueFd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.valid());
    for (const auto& c : cases) {
        const Result<std::string> read = read_record_file(c.name, c.part, 4096, dir.get());
        EXPECT_EQ(read ? *read : "err " + read.error(), c.expected) << c.name;
    }
}

// Nothing else is normalised: leading double slashes, dot parts, backslashes, spaces and letter
// case stay as they are. The root "/" becomes empty, and so compares equal to an empty project
// path.
TEST_F(AgentSharedTest, TrimTrailingSlashesRemovesOnlySlashesAtTheEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/", "/a/b"}, {"/a/b///", "/a/b"}, {"/", ""}, {"///", ""}, {"", ""}, {"a\\", "a\\"},
        {"a\\/", "a\\"},   {"/A/b ", "/A/b "}, {"/a/./", "/a/."}, {"//a", "//a"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(trim_trailing_slashes(text), expected) << text;
}

}  // namespace
}  // namespace orvane
