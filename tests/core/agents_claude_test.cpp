// Claude Code history lookups, each case a small history.jsonl under a temporary HOME.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"

namespace orvane {
namespace {

using fs_testing::outcome;
using fs_testing::write_bytes;

// 1048576 bytes. This has to equal the amount the lookup reads from the end of the file, because
// the window test places a line exactly on that edge.
constexpr size_t kWindow = 1024 * 1024;

// Puts a history file under the test's home folder and turns a lookup's reply into one line of
// text, so that a value, a null and an error can all be compared as strings.
class ClaudeLookupTest : public fs_testing::TempHomeTest {
protected:
    std::string history() const { return home_ + "/.claude/history.jsonl"; }
    void write_history(const std::string& bytes) {
        // Creating a folder that already exists is not an error, so a test can call this once per
        // case.
        fs_testing::make_dirs(home_ + "/.claude");
        write_bytes(history(), bytes);
    }
    std::string lookup(const std::string& project, std::optional<int64_t> min_ts_ms) {
        // The choice rests on whether a bound is present, not on its value: a bound of 0 still
        // takes the lookup with a time limit.
        return outcome(min_ts_ms ? get_claude_latest_session_after(project, *min_ts_ms)
                                 : get_claude_latest_session(project));
    }
};

// The project and the time are pasted in as raw JSON, so the caller supplies any quotes: "5" makes
// a numeric project, while a string project needs its own quotes inside the argument. The id is
// quoted here and must not need escaping.
std::string entry(const std::string& project_json, const std::string& id, const std::string& timestamp_json = "1") {
    return R"({"display":"a prompt","pastedContents":{},"timestamp":)" + timestamp_json + R"(,"project":)" +
           project_json + R"(,"sessionId":")" + id + "\"}\n";
}

// One history file, the question put to it and the whole reply line. Without min_ts_ms the lookup
// has no time limit; "ok null" means that no session was found, which is not an error.
struct Case {
    const char* name;
    std::string history;
    std::string project;
    std::optional<int64_t> min_ts_ms;
    std::string expected;
};

TEST_F(ClaudeLookupTest, FindsTheNewestLineOfTheProject) {
    // Used twice below, the second time with a bound equal to its own timestamp, which shows that
    // the bound is inclusive.
    const std::string as_written =
        R"({"display":"first interactive prompt","pastedContents":{},"timestamp":1797335077879,"project":"/home/user/proj","sessionId":"dc753efc-f379-4bd8-8d94-8ecaeb9fe995"})"
        "\n";
    // Trailing slashes are ignored on both sides, but nothing else is normalised. An empty path
    // matches lines whose project is missing, not a string, empty or only slashes. A line that
    // does not parse is passed over in favour of an older one, whereas a matching line without a
    // string sessionId ends the search with null, even though "old" stands before it.
    const Case cases[] = {
        {"as the agent writes it", as_written, "/home/user/proj", std::nullopt, R"(ok "dc753efc-f379-4bd8-8d94-8ecaeb9fe995")"},
        {"as the agent writes it, after its time", as_written, "/home/user/proj", 1797335077879,
         R"(ok "dc753efc-f379-4bd8-8d94-8ecaeb9fe995")"},
        {"trailing slash asked", entry(R"("/p")", "a"), "/p/", std::nullopt, R"(ok "a")"},
        {"trailing slashes stored", entry(R"("/p//")", "a"), "/p", std::nullopt, R"(ok "a")"},
        {"trailing backslash significant", entry(R"("C:\\p\\")", "a"), "C:\\p", std::nullopt, "ok null"},
        {"letter case significant", entry(R"("/P")", "a"), "/p", std::nullopt, "ok null"},
        {"whitespace significant", entry(R"("/p ")", "a"), "/p", std::nullopt, "ok null"},
        {"other project only", entry(R"("/q")", "a"), "/p", std::nullopt, "ok null"},
        {"empty path, project missing", R"({"sessionId":"a"})" "\n", "", std::nullopt, R"(ok "a")"},
        {"empty path, project not a string", entry("5", "a"), "", std::nullopt, R"(ok "a")"},
        {"empty path, project only slashes", entry(R"("///")", "a"), "", std::nullopt, R"(ok "a")"},
        {"empty path, project empty", entry(R"("")", "a"), "", std::nullopt, R"(ok "a")"},
        {"empty path skips a real project", entry(R"("")", "a") + entry(R"("/p")", "b"), "", std::nullopt, R"(ok "a")"},
        {"line not an object counts as empty project", "[1,2]\n", "", std::nullopt, "ok null"},
        {"later line wins whatever the times", entry(R"("/p")", "old", "1797335077879") + entry(R"("/p")", "new", "1"),
         "/p", std::nullopt, R"(ok "new")"},
        {"newest match without a session id", entry(R"("/p")", "old") + R"({"project":"/p","sessionId":7})" "\n", "/p",
         std::nullopt, "ok null"},
        {"carriage return before the line feed", R"({"project":"/p","sessionId":"a"})" "\r\n", "/p", std::nullopt,
         R"(ok "a")"},
        {"no final line feed", R"({"project":"/p","sessionId":"a"})", "/p", std::nullopt, R"(ok "a")"},
        {"blank lines", "\n\n" + entry(R"("/p")", "a") + "\n\n", "/p", std::nullopt, R"(ok "a")"},
        {"cut newest line skipped", entry(R"("/p")", "a") + R"({"project":"/p","sessionId":"b)", "/p", std::nullopt,
         R"(ok "a")"},
        {"invalid UTF-8 line skipped", entry(R"("/p")", "a") + "{\"project\":\"/p\",\"sessionId\":\"b\xff\"}\n", "/p",
         std::nullopt, R"(ok "a")"},
        {"escaped slash in the project", R"({"project":"\/p\/","sessionId":"a"})" "\n", "/p", std::nullopt, R"(ok "a")"},
        {"unicode escape in the project", R"({"project":"\u002fp","sessionId":"a"})" "\n", "/p", std::nullopt,
         R"(ok "a")"},
        {"escapes elsewhere in the line", R"({"display":"say \"hi\"\n","project":"/p","sessionId":"a"})" "\n", "/p",
         std::nullopt, R"(ok "a")"},
        {"escapes elsewhere, other project", R"({"display":"say \"hi\"\n","project":"/p/q","sessionId":"a"})" "\n",
         "/p", std::nullopt, "ok null"},
        {"escaped quote and tab in the project", R"({"display":"x","project":"/p\"q\t/","sessionId":"a"})" "\n",
         "/p\"q\t", std::nullopt, R"(ok "a")"},
        {"escaped member name", R"({"proj\u0065ct":"/p","sessionId":"a"})" "\n", "/p", std::nullopt, R"(ok "a")"},
        {"project as a prefix of another", entry(R"("/p2")", "a"), "/p", std::nullopt, "ok null"},
        {"empty file", "", "/p", std::nullopt, "ok null"},
    };
    for (const Case& c : cases) {
        // Each case needs the file to hold its own bytes alone, or a line from the case before
        // could be found.
        write_history(c.history);
        EXPECT_EQ(lookup(c.project, c.min_ts_ms), c.expected) << c.name;
    }
}

TEST_F(ClaudeLookupTest, TimeTestTakesSecondsUpToOneTrillionAndMillisecondsAbove) {
    // A time up to 1000000000000 is multiplied by 1000 before the comparison: 1797335077 becomes
    // 1797335077000, which meets that bound and misses one a millisecond later. A time that is
    // missing or is not an integer within int64 counts as 0, so it passes bounds of 0 and below
    // but fails 1. In the row with a newer entry of 5, that entry counts as 5000, is too old, and
    // the search goes on to the line before it.
    const Case cases[] = {
        {"seconds times 1000", entry(R"("/p")", "a", "1797335077"), "/p", 1797335077000, R"(ok "a")"},
        {"seconds, one ms short", entry(R"("/p")", "a", "1797335077"), "/p", 1797335077001, "ok null"},
        {"exactly one trillion is seconds", entry(R"("/p")", "a", "1000000000000"), "/p", 1000000000000000, R"(ok "a")"},
        {"just above one trillion is milliseconds", entry(R"("/p")", "a", "1000000000001"), "/p", 1000000000001,
         R"(ok "a")"},
        {"milliseconds, one ms short", entry(R"("/p")", "a", "1000000000001"), "/p", 1000000000002, "ok null"},
        {"string time counts as 0", entry(R"("/p")", "a", R"("1797335077879")"), "/p", 1, "ok null"},
        {"string time passes a zero bound", entry(R"("/p")", "a", R"("1797335077879")"), "/p", 0, R"(ok "a")"},
        {"fractional time counts as 0", entry(R"("/p")", "a", "1797335077879.5"), "/p", 1, "ok null"},
        {"fractional time passes a negative bound", entry(R"("/p")", "a", "1797335077879.5"), "/p", -5, R"(ok "a")"},
        {"time above the signed range counts as 0", entry(R"("/p")", "a", "9223372036854775808"), "/p", 1, "ok null"},
        {"largest signed time is milliseconds", entry(R"("/p")", "a", "9223372036854775807"), "/p",
         9223372036854775807, R"(ok "a")"},
        {"missing time counts as 0", R"({"project":"/p","sessionId":"a"})" "\n", "/p", 0, R"(ok "a")"},
        {"negative seconds", entry(R"("/p")", "a", "-5"), "/p", -5000, R"(ok "a")"},
        {"negative seconds, one ms short", entry(R"("/p")", "a", "-5"), "/p", -4999, "ok null"},
        {"too old newest goes on to older lines", entry(R"("/p")", "older", "1797335077879") + entry(R"("/p")", "newer", "5"),
         "/p", 1797335077000, R"(ok "older")"},
        {"all too old", entry(R"("/p")", "a", "5") + entry(R"("/p")", "b", "6"), "/p", 7000, "ok null"},
    };
    for (const Case& c : cases) {
        write_history(c.history);
        EXPECT_EQ(lookup(c.project, c.min_ts_ms), c.expected) << c.name;
    }
}

// Only the last MiB is read: a line that starts exactly at the window's edge is whole and
// found; one byte earlier it is cut, fails to parse and is skipped.
TEST_F(ClaudeLookupTest, ReadsOnlyTheLastMebibyte) {
    const std::string pad_line = entry(R"("/other")", "x");
    // Returns exactly the number of bytes asked for, which the edge arithmetic below relies on;
    // the request must be at least 11.
    auto filler_of = [&](size_t bytes) {  // other-project lines, then one line of exactly the rest
        // Stopping while more than one pad line's length is still to fill leaves room for the
        // closing line's fixed parts.
        std::string filler;
        while (bytes - filler.size() > 2 * pad_line.size()) filler += pad_line;
        // The 11 is the text around the x's: 8 bytes before them, then the quote, the brace and
        // the line feed.
        filler += R"({"pad":")" + std::string(bytes - filler.size() - 11, 'x') + "\"}\n";
        return filler;
    };
    // Matches the project but lies outside the window in both files, so finding it would mean that
    // too much was read.
    const std::string early = entry(R"("/p")", "before-the-window");
    const std::string edge = entry(R"("/p")", "at-the-edge");
    const std::string window = edge + filler_of(kWindow - edge.size());
    // With the size off by even one byte, the two lookups below would no longer test the two sides
    // of the edge.
    ASSERT_EQ(window.size(), kWindow);

    write_history(early + filler_of(300000) + window);
    EXPECT_EQ(lookup("/p", std::nullopt), R"(ok "at-the-edge")");

    // The extra line feed moves the window's start one byte on, past the opening brace of the edge
    // line. Null, and not "before-the-window", shows that the search does not continue further
    // back.
    write_history(early + filler_of(300000) + window + "\n");
    EXPECT_EQ(lookup("/p", std::nullopt), "ok null");
}

// The steps build on one another: no folder, then an empty folder, then a folder under the file's
// own name. Something missing gives null; something present that cannot be read gives an error.
TEST_F(ClaudeLookupTest, AbsentOrUnreadableHistory) {
    EXPECT_EQ(lookup("/p", std::nullopt), "ok null") << "no .claude folder";
    fs_testing::make_dirs(home_ + "/.claude");
    // The bound of 0 sends this one through the time-limited lookup, so both lookups are tried on
    // absent history.
    EXPECT_EQ(lookup("/p", 0), "ok null") << "no history file";
    fs_testing::make_dirs(history());
    // Only the form of the message is checked, not the error number.
    EXPECT_TRUE(fs_testing::is_os_error(lookup("/p", std::nullopt))) << "a folder where the history should be";
}

}  // namespace
}  // namespace orvane
