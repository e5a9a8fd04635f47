// Gemini CLI lookups: the project folder by ".project_root", then the newest chat file, each
// case a small tmp folder under a temporary HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"

namespace orvane {
namespace {

using fs_testing::outcome;
using fs_testing::write_bytes;

// Builds project folders with chat files under a temporary HOME and checks which session id the
// Gemini lookups return. project() makes a folder and its root file, chat() adds a file with a
// fixed time, and lookup() runs the command and renders the reply as text. The lookup first picks
// one folder by its root file, then the newest chat in it, and only then reads the id, so a
// failure in the chosen chat is not covered up by an older one. Times are fixed around kT, so
// results do not depend on the clock.
constexpr long long kT = 1797335000;  // seconds; chat times below are kT plus a few

class GeminiLookupTest : public fs_testing::TempHomeTest {
protected:
    // The base SetUp comes first because tmp_ is built from home_. The folder is left uncreated,
    // which is the state the missing-folder test starts from.
    void SetUp() override {
        TempHomeTest::SetUp();
        tmp_ = home_ + "/.gemini/tmp";
    }
    // A project folder; `root` nullopt leaves out ".project_root".
    std::string project(const std::string& folder, std::optional<std::string> root) {
        // The chats folder is made even without a root file, so a null reply in that case can only
        // come from the missing root.
        const std::string dir = tmp_ + "/" + folder;
        fs_testing::make_dirs(dir + "/chats");
        if (root) write_bytes(dir + "/.project_root", *root);
        return dir;
    }
    // project() must have made the folder before. The time is set after the write, which would
    // otherwise leave the current time on the file.
    void chat(const std::string& folder, const std::string& name, const std::string& content, long long seconds,
              long nanoseconds = 0) {
        const std::string path = tmp_ + "/" + folder + "/chats/" + name;
        write_bytes(path, content);
        fs_testing::set_mtime_ns(path, seconds, nanoseconds);
    }
    // The test is whether a bound was given, not its value, so 0 and -1 still go to the command
    // that takes a bound.
    std::string lookup(const std::string& project_path, std::optional<int64_t> min_ts_ms = std::nullopt) {
        return outcome(min_ts_ms ? get_gemini_latest_session_after(project_path, *min_ts_ms)
                                 : get_gemini_latest_session(project_path));
    }
    std::string tmp_;
};

// A chat log as the agent writes it today: a header line, then messages and updates.
std::string chat_log(const std::string& session_id) {
    // Only the header line carries the session id. The later lines are valid JSON without one, so
    // reading the wrong line would lose the id.
    return R"({"sessionId":")" + session_id +
           R"(","projectHash":"9f2c","startTime":"2026-12-15T11:47:02.113Z","lastUpdated":"2026-12-15T11:47:02.113Z","kind":"main"})"
           "\n"
           R"({"id":"m1","type":"user","content":[{"text":"hello"}]})"
           "\n"
           R"({"$set":{"lastUpdated":"2026-12-15T11:47:09.500Z"}})"
           "\n";
}

// The older form is one JSON document for the whole file, so it is parsed whole, while for a
// .jsonl log only the first line is.
std::string chat_document(const std::string& session_id) {
    return R"({"sessionId":")" + session_id + R"(","projectHash":"9f2c","messages":[]})";
}

TEST_F(GeminiLookupTest, ReadsTheNewestChatOfTheProject) {
    project("proj", "/home/user/proj");
    chat("proj", "session-2026-12-15T11-47-f0d006a1.jsonl", chat_log("f0d006a1-8d90-4594-bdd8-845c3e648cab"), kT);
    EXPECT_EQ(lookup("/home/user/proj"), R"(ok "f0d006a1-8d90-4594-bdd8-845c3e648cab")");
    // A final slash on the asked path must not matter, while an unknown path gives null rather
    // than some other project's chat.
    EXPECT_EQ(lookup("/home/user/proj/"), R"(ok "f0d006a1-8d90-4594-bdd8-845c3e648cab")");
    EXPECT_EQ(lookup("/home/user/other"), "ok null");

    // Both file forms compete by time alone: ten seconds older loses and ten seconds newer wins,
    // whatever the extension.
    chat("proj", "session-old.json", chat_document("older-json"), kT - 10);
    EXPECT_EQ(lookup("/home/user/proj"), R"(ok "f0d006a1-8d90-4594-bdd8-845c3e648cab")") << "older .json loses";
    chat("proj", "session-new.json", chat_document("newer-json"), kT + 10);
    EXPECT_EQ(lookup("/home/user/proj"), R"(ok "newer-json")") << "newer .json wins over the log";
}

// Slashes at the end are dropped on both sides before comparing, and nothing else is trimmed or
// folded. A root that exists but cannot be used, being invalid UTF-8 or over the size limit,
// counts as empty and so matches only an empty path. A missing root file matches nothing, not even
// that. The size limit is inclusive: "/p" plus 4094 slashes is 4096 bytes and is read, one more
// slash is not.
TEST_F(GeminiLookupTest, ProjectFolderIsChosenByItsRootFile) {
    const struct {
        const char* name;
        std::optional<std::string> root;
        std::string project_path;
        bool matches;
    } cases[] = {
        {"exact", "/p", "/p", true},
        {"root ends in '/'", "/p/", "/p", true},
        {"path ends in '/'", "/p", "/p//", true},
        {"root ends in a line break", "/p\n", "/p", false},
        {"root starts with a space", " /p", "/p", false},
        {"letter case", "/P", "/p", false},
        {"trailing backslash", "C:\\p\\", "C:\\p", false},
        {"empty root, empty path", "", "", true},
        {"root of slashes, empty path", "///", "", true},
        {"root not UTF-8 counts as empty", "/p\xff", "", true},
        {"root not UTF-8 does not name its bytes", "/p\xff", "/p\xff", false},
        {"no root file", std::nullopt, "", false},
        {"root of 4 KiB is read", "/p" + std::string(4094, '/'), "/p", true},
        {"root longer than 4 KiB is not read", "/p" + std::string(4095, '/'), "/p", false},
        {"root longer than 4 KiB counts as empty", "/p" + std::string(4095, '/'), "", true},
    };
    for (const auto& c : cases) {
        // Starting afresh matters for the case without a root file: project() then writes none,
        // and the previous case's root would still be there.
        std::filesystem::remove_all(tmp_);
        project("proj", c.root);
        chat("proj", "a.jsonl", chat_log("id"), kT);
        EXPECT_EQ(lookup(c.project_path), c.matches ? R"(ok "id")" : "ok null") << c.name;
    }
}

// A folder in place of the root file exists but has no readable content, so it acts like an empty
// root: it matches the empty path and no other.
TEST_F(GeminiLookupTest, UnreadableRootCountsAsEmptyAndLinksAreFollowed) {
    const std::string dir = project("dir-root", std::nullopt);
    fs_testing::make_dirs(dir + "/.project_root");  // metadata readable, content not
    chat("dir-root", "a.json", chat_document("unreadable-root"), kT);
    EXPECT_EQ(lookup(""), R"(ok "unreadable-root")");
    EXPECT_EQ(lookup("/p"), "ok null");

    const std::string elsewhere = root_ + "/elsewhere";
    fs_testing::make_dirs(elsewhere + "/chats");
    write_bytes(elsewhere + "/.project_root", "/linked");
    write_bytes(elsewhere + "/chats/a.jsonl", chat_log("through-link"));
    // The real folder lies outside tmp_, so it can be found only by following this link.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (tmp_ + "/link").c_str()), 0);
    // A plain file among the project folders must be passed over without failing the lookup, even
    // though its text equals the path asked for.
    write_bytes(tmp_ + "/plain-file", "/linked");
    EXPECT_EQ(lookup("/linked"), R"(ok "through-link")");
}

// The three roots are equal once final slashes are dropped, and each chat's id is its folder's
// name. The times differ on purpose: the newest chat is in "three", but chats compete only inside
// the folder already chosen.
TEST_F(GeminiLookupTest, OfTwoFoldersNamingTheProjectTheFirstListedWins) {
    project("one", "/p");
    project("two", "/p/");
    project("three", "/p");
    chat("one", "a.jsonl", chat_log("one"), kT);
    chat("two", "a.jsonl", chat_log("two"), kT + 1);
    chat("three", "a.jsonl", chat_log("three"), kT + 2);
    const std::string first = fs_testing::listing_order(tmp_).front();
    EXPECT_EQ(lookup("/p"), "ok \"" + first + "\"");
}

// The extension is compared with letter case, and the decoys are newer than the real chat, so
// accepting one would change the result. Choosing comes before reading: when the newest chat has
// no string id the reply is null, with no return to the older one. The bound is inclusive and
// removes chats before the newest is picked.
TEST_F(GeminiLookupTest, ChatCandidatesAndTheirTimes) {
    const long long ms = kT * 1000;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::pair<std::string, long>>> chats;  // name, content, ms offset
        std::optional<int64_t> min_ts_ms;
        std::string expected;
    } cases[] = {
        {"upper-case JSON and a bare .json are not chats",
         {{"old.json", {chat_document("old"), 0}}, {"new.JSON", {chat_document("upper"), 5}}, {".json", {chat_document("bare"), 6}},
          {"new.jsonl.bak", {chat_document("bak"), 7}}, {"jsonl", {chat_document("no-dot"), 8}}},
         std::nullopt, R"(ok "old")"},
        {"a dot before the only extension counts", {{"..json", {chat_document("dots"), 0}}}, std::nullopt, R"(ok "dots")"},
        {"newest chat without a session id", {{"a.json", {chat_document("old"), 0}}, {"b.json", {R"({"messages":[]})", 5}}},
         std::nullopt, "ok null"},
        {"newest log whose header has no string session id",
         {{"a.jsonl", {chat_log("old"), 0}}, {"b.jsonl", {"{\"sessionId\":5}\n{\"x\":1}\n", 5}}}, std::nullopt, "ok null"},
        {"header line with a carriage return", {{"a.jsonl", {"{\"sessionId\":\"cr\"}\r\n{\"x\":1}\n", 0}}}, std::nullopt,
         R"(ok "cr")"},
        {"header line without a line feed yet", {{"a.jsonl", {R"({"sessionId":"first"})", 0}}}, std::nullopt,
         R"(ok "first")"},
        {"later lines of a log are not read", {{"a.jsonl", {"{\"sessionId\":\"h\"}\n{{{ not json\n", 0}}}, std::nullopt,
         R"(ok "h")"},
        {"at the bound counts", {{"a.jsonl", {chat_log("at"), 0}}}, ms, R"(ok "at")"},
        {"one ms before the bound is ignored though newest",
         {{"a.jsonl", {chat_log("older"), -1}}, {"b.jsonl", {chat_log("newest"), -1}}}, ms, "ok null"},
        {"only chats at or after the bound compete",
         {{"a.jsonl", {chat_log("counted"), 0}}, {"b.jsonl", {chat_log("too-old"), -3}}}, ms, R"(ok "counted")"},
        {"negative bound counts everything", {{"a.json", {chat_document("any"), 0}}}, -1, R"(ok "any")"},
        {"no chat at all", {}, std::nullopt, "ok null"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(tmp_);
        project("proj", "/p");
        for (const auto& [name, file] : c.chats) {
            // Splits milliseconds into seconds and nanoseconds. For offset -3 the sum is
            // 1797334999997, which gives 1797334999 s and 997000000 ns.
            const long long at = ms + file.second;
            chat("proj", name, file.first, at / 1000, static_cast<long>(at % 1000) * 1000000);
        }
        EXPECT_EQ(lookup("/p", c.min_ts_ms), c.expected) << c.name;
    }
}

// Times compare in whole milliseconds: 999999 ns past the bound's millisecond still counts,
// and the newest of equal times is the first listed.
TEST_F(GeminiLookupTest, MillisecondTimesAndEqualTimes) {
    project("proj", "/p");
    // The extra 999999 ns stay below one millisecond, so the time counts as exactly kT * 1000: it
    // meets that bound and misses the next one.
    chat("proj", "a.jsonl", chat_log("sub-ms"), kT, 999999);
    EXPECT_EQ(lookup("/p", kT * 1000), R"(ok "sub-ms")");
    EXPECT_EQ(lookup("/p", kT * 1000 + 1), "ok null");


    project("equal", "/equal");
    for (const char* name : {"a.jsonl", "b.json", "c.jsonl"}) {
        const std::string id = name;
        // The id is the file name, so the reply shows which file won. The content must suit the
        // extension, because a log of several lines would not parse as a single .json document.
        chat("equal", name, id.ends_with("l") ? chat_log(id) : chat_document(id), kT, 5);
    }
    EXPECT_EQ(lookup("/equal"), "ok \"" + fs_testing::listing_order(tmp_ + "/equal/chats").front() + "\"");

    project("early", "/early");
    // Five seconds before 1970 would be -5000 ms. Raised to 0 it meets the bound 0 but not the
    // bound 1.
    chat("early", "a.json", chat_document("before-1970"), -5);
    EXPECT_EQ(lookup("/early", 0), R"(ok "before-1970")") << "a time before 1970 counts as 0";
    EXPECT_EQ(lookup("/early", 1), "ok null");
}

// Each chat added here is one second newer than the last, so it becomes the chosen one. Its own
// failure must be reported, although older files are still in the folder.
TEST_F(GeminiLookupTest, FailuresOfTheChosenChat) {
    project("proj", "/p");
    // The text is 23 bytes long, so the parser reports the break at column 24.
    chat("proj", "half.json", R"({"sessionId":"a","messa)", kT);
    EXPECT_EQ(lookup("/p"),
              "err [json.exception.parse_error.101] parse error at line 1, column 24: syntax error while parsing "
              "object key - invalid string: missing closing quote; last read: '\"messa'; expected string literal");
    chat("proj", "half.jsonl", R"({"sessionId":"a","sta)", kT + 1);
    EXPECT_TRUE(lookup("/p").starts_with("err [json.exception.parse_error")) << "a half-written header";
    chat("proj", "empty.jsonl", "", kT + 2);
    EXPECT_TRUE(lookup("/p").starts_with("err [json.exception.parse_error")) << "a log with no header yet";
    const std::string folder_chat = tmp_ + "/proj/chats/folder.json";
    // A folder whose name ends in .json still counts as a candidate; the failure appears only when
    // it is read, as the system's error 21.
    fs_testing::make_dirs(folder_chat);
    fs_testing::set_mtime(folder_chat, kT + 3);
    EXPECT_EQ(lookup("/p"), "err Is a directory (os error 21)");
}

// Missing folders mean no session and give null, at the level of tmp_ as well as of chats. A plain
// file in either place makes the listing fail, and that error is passed on.
TEST_F(GeminiLookupTest, MissingFoldersAndUnlistableOnes) {
    EXPECT_EQ(lookup("/p"), "ok null") << "no tmp";
    project("proj", "/p");
    std::filesystem::remove_all(tmp_ + "/proj/chats");
    EXPECT_EQ(lookup("/p"), "ok null") << "no chats folder";
    write_bytes(tmp_ + "/proj/chats", "a file");
    EXPECT_EQ(lookup("/p"), "err Not a directory (os error 20)");
    std::filesystem::remove_all(tmp_);
    // Makes sure the parent folder exists, so that the plain file can take the place of tmp_.
    fs_testing::make_dirs(home_ + "/.gemini");
    write_bytes(tmp_, "a file");
    EXPECT_EQ(lookup("/p"), "err Not a directory (os error 20)");
}

}  // namespace
}  // namespace orvane
