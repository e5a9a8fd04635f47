// Codex CLI lookups: the state database chosen by modification time and its query, and the
// prompt history, each case a small fixture under a temporary HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"
#include "codex_fixtures.h"

namespace orvane {
namespace {

using fs_testing::outcome;
using fs_testing::run_sql;
using fs_testing::thread_row;
using fs_testing::write_bytes;

// Builds state databases and prompt histories under a temporary HOME, runs the Codex lookups on
// them and compares the rendered reply, "ok" with JSON or "err" with a message, as text. Database
// tests store rows through make_db() or run_sql() and query with threads(); history tests write
// history.jsonl and call the recent or latest lookup. Both kinds share codex_, the folder the
// lookups find through HOME. The order inside a test matters: contents are written first,
// modification times are set after them, and the lookup runs last.
class CodexLookupTest : public fs_testing::TempHomeTest {
protected:
    // The base SetUp runs first because codex_ is built from home_. The folder itself is not
    // created here, so a test can check a HOME without .codex or put a plain file in its place.
    void SetUp() override {
        TempHomeTest::SetUp();
        codex_ = home_ + "/.codex";
    }
    // A state database holding `rows` (SQL inserts), modified at `mtime` seconds.
    std::string make_db(const std::string& name, const std::string& rows, long long mtime = 1000000) {
        fs_testing::make_dirs(codex_);
        const std::string path = codex_ + "/" + name;
        // The rows go in before the time is set: writing the database would move its modification
        // time to now and undo the fixed `mtime` that the choice between databases depends on.
        run_sql(path, std::string(fs_testing::kThreadsTable) + rows);
        fs_testing::set_mtime(path, mtime);
        return path;
    }
    // Rendering the reply as text lets one comparison cover success and failure alike: the rows,
    // their order and the exact error message.
    std::string threads(const std::string& cwd, int64_t min_ts_ms, std::optional<uint64_t> limit = std::nullopt) {
        return outcome(get_codex_threads_after(cwd, min_ts_ms, limit));
    }
    // Makes the folder first, so a test can start straight from a history without any database
    // present.
    void write_history(const std::string& bytes) {
        fs_testing::make_dirs(codex_);
        write_bytes(codex_ + "/history.jsonl", bytes);
    }
    std::string codex_;
};

// Joins the text without JSON escaping, so `id` and `cwd` must not hold quotes or backslashes. The
// key order is part of the comparison.
std::string thread_json(const std::string& id, long long created_at, const std::string& cwd) {
    return R"({"session_id":")" + id + R"(","created_at":)" + std::to_string(created_at) + R"(,"cwd":")" + cwd + "\"}";
}

// The rows are inserted out of time order, so a correct listing shows the query sorts by
// created_at rather than by insertion. The directories differ only in letter case or a final
// slash, which catches a loose comparison of cwd.
TEST_F(CodexLookupTest, QueryBindsCwdTimeAndLimit) {
    make_db("state_5.sqlite", thread_row("'t-p-1'", "'/p'", "1") + thread_row("'t-q-2'", "'/q'", "2") +
                                  thread_row("'t-P-3'", "'/P'", "3") + thread_row("'t-p-0'", "'/p'", "0") +
                                  thread_row("'t-n-m2'", "'/n'", "-2") + thread_row("'t-n-m1'", "'/n'", "-1") +
                                  thread_row("'t-p/-4'", "'/p/'", "4"));
    // Milliseconds become seconds by dropping the fraction toward zero: 1999 gives 1 and -1999
    // gives -1. Rounding down would give -2 for the latter and let t-n-m2 in. The bound is
    // inclusive, so 1000 ms keeps the row at 1 s but drops those at 0, -1 and -2. The limit
    // applies after sorting, and UINT64_MAX, which does not fit SQLite's signed 64-bit integers,
    // must still return both rows.
    const struct {
        const char* name;
        std::string cwd;
        int64_t min_ts_ms;
        std::optional<uint64_t> limit;
        std::string expected;
    } cases[] = {
        {"empty cwd matches every directory, oldest first", "", 1000, std::nullopt,
         "ok [" + thread_json("t-p-1", 1, "/p") + "," + thread_json("t-q-2", 2, "/q") + "," +
             thread_json("t-P-3", 3, "/P") + "," + thread_json("t-p/-4", 4, "/p/") + "]"},
        {"cwd compared exactly", "/p", 0, std::nullopt,
         "ok [" + thread_json("t-p-0", 0, "/p") + "," + thread_json("t-p-1", 1, "/p") + "]"},
        {"1999 ms binds 1 s", "/p", 1999, std::nullopt, "ok [" + thread_json("t-p-1", 1, "/p") + "]"},
        {"2000 ms binds 2 s", "/p", 2000, std::nullopt, "ok []"},
        {"-1999 ms binds -1 s", "/n", -1999, std::nullopt, "ok [" + thread_json("t-n-m1", -1, "/n") + "]"},
        {"-2000 ms binds -2 s", "/n", -2000, std::nullopt,
         "ok [" + thread_json("t-n-m2", -2, "/n") + "," + thread_json("t-n-m1", -1, "/n") + "]"},
        {"limit keeps the oldest", "", 0, 2, "ok [" + thread_json("t-p-0", 0, "/p") + "," + thread_json("t-p-1", 1, "/p") + "]"},
        {"limit 0", "", -5, 0, "ok []"},
        {"limit beyond the signed range", "/p", 0, UINT64_MAX,
         "ok [" + thread_json("t-p-0", 0, "/p") + "," + thread_json("t-p-1", 1, "/p") + "]"},
        {"no such directory", "/none", 0, std::nullopt, "ok []"},
    };
    for (const auto& c : cases) EXPECT_EQ(threads(c.cwd, c.min_ts_ms, c.limit), c.expected) << c.name;
}

TEST_F(CodexLookupTest, LimitDefaultsToFifty) {
    std::string rows;
    // Ids and times run together from 0 to 59, so the id of a returned row tells its place in
    // time.
    for (int i = 0; i < 60; ++i) rows += thread_row("'t" + std::to_string(i) + "'", "'/p'", std::to_string(i));
    make_db("state_5.sqlite", rows);
    const Reply reply = get_codex_threads_after("/p", 0, std::nullopt);
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    ASSERT_EQ(reply.value().size(), 50u);
    // With fifty rows kept from the oldest end, the last is number 49. Keeping the newest fifty
    // would end in t59 with the same count, so the size check alone is not enough.
    EXPECT_EQ(reply.value().back()["session_id"], "t49");
}

// Each decoy gives itself away if chosen: the readable databases return an id naming their file,
// and the others would turn the reply into an error.
TEST_F(CodexLookupTest, ChoosesTheStateDatabaseModifiedLast) {
    make_db("state_a.sqlite", thread_row("'from-a'", "'/p'", "1"), 2000000);
    make_db("state_b.sqlite", thread_row("'from-b'", "'/p'", "1"), 1000000);
    // Names the rule must skip, each modified later than both candidates.
    make_db("logs_2.sqlite", thread_row("'from-logs'", "'/p'", "1"), 3000000);
    make_db("thread_history_1.sqlite", thread_row("'from-history'", "'/p'", "1"), 3000000);
    write_bytes(codex_ + "/state_b.sqlite-wal", "not a database");
    fs_testing::set_mtime(codex_ + "/state_b.sqlite-wal", 3000000);
    // The byte 0xFF cannot occur in UTF-8, so this name fits the state_ pattern in its readable
    // parts but must still be passed over.
    write_bytes(codex_ + "/state_\xff.sqlite", "not a database");
    fs_testing::set_mtime(codex_ + "/state_\xff.sqlite", 3000000);
    // A matching name one level down checks that the search does not descend into subfolders.
    fs_testing::make_dirs(codex_ + "/other");
    write_bytes(codex_ + "/other/state_c.sqlite", "not a database");
    EXPECT_EQ(threads("/p", 0), "ok [" + thread_json("from-a", 1, "/p") + "]");

    // One second past state_a's 2000000 is enough to change the winner, while the decoys at
    // 3000000 are still later than both.
    fs_testing::set_mtime(codex_ + "/state_b.sqlite", 2000001);
    EXPECT_EQ(threads("/p", 0), "ok [" + thread_json("from-b", 1, "/p") + "]") << "by time, not by name";
}

// Each database stores its own file name as the thread id, so the reply says which file was
// opened.
TEST_F(CodexLookupTest, OfEqualTimesTheFirstListedStays) {
    make_db("state_a.sqlite", thread_row("'state_a.sqlite'", "'/p'", "1"));
    make_db("state_b.sqlite", thread_row("'state_b.sqlite'", "'/p'", "1"));
    make_db("state_c.sqlite", thread_row("'state_c.sqlite'", "'/p'", "1"));
    // Times are set again with nanoseconds so that all three are exactly equal; only the listing
    // order is then left to decide.
    for (const char* name : {"state_a.sqlite", "state_b.sqlite", "state_c.sqlite"}) {
        fs_testing::set_mtime_ns(codex_ + "/" + name, 1000000, 5);
    }
    std::string first;
    // Directory order depends on the file system, so the expected file is read from the same
    // folder rather than written into the test.
    for (const std::string& name : fs_testing::listing_order(codex_)) {
        if (name.starts_with("state_")) { first = name; break; }
    }
    EXPECT_EQ(threads("/p", 0), "ok [" + thread_json(first, 1, "/p") + "]");
    // One nanosecond later is later.
    const std::string last = first == "state_c.sqlite" ? "state_a.sqlite" : "state_c.sqlite";
    // `last` is chosen to differ from `first`, so the result has to change. A comparison in whole
    // seconds or milliseconds would see 5 ns and 6 ns as equal and keep `first`.
    fs_testing::set_mtime_ns(codex_ + "/" + last, 1000000, 6);
    EXPECT_EQ(threads("/p", 0), "ok [" + thread_json(last, 1, "/p") + "]");
}

// SQLite can store a value of another type than the column declares, so the lookup checks the type
// of what it reads. One bad row fails the whole reply, even beside a good one, and the message
// gives the column's index in the result: id 0, cwd 1, created_at 2.
TEST_F(CodexLookupTest, DatabaseFailuresCarrySqliteMessages) {
    const struct {
        const char* name;
        std::string sql;
        std::string expected;
    } cases[] = {
        {"NULL cwd fails the whole command", std::string(fs_testing::kThreadsTable) + thread_row("'a'", "'/p'", "1") +
                                                  thread_row("'b'", "NULL", "2"),
         "err Invalid column type Null at index: 1, name: cwd"},
        {"id stored as a blob", std::string(fs_testing::kThreadsTable) + thread_row("X'3432'", "'/p'", "1"),
         "err Invalid column type Blob at index: 0, name: id"},
        {"created_at stored as text", std::string(fs_testing::kThreadsTable) + thread_row("'a'", "'/p'", "'5x'"),
         "err Invalid column type Text at index: 2, name: created_at"},
        {"created_at stored as a real", std::string(fs_testing::kThreadsTable) + thread_row("'a'", "'/p'", "1.5"),
         "err Invalid column type Real at index: 2, name: created_at"},
        {"cwd not UTF-8", std::string(fs_testing::kThreadsTable) + thread_row("'a'", "CAST(X'2FFF' AS TEXT)", "1"),
         "err Invalid UTF-8 text at index: 1, name: cwd"},
        {"table missing", "CREATE TABLE other (x);", "err no such table: threads"},
        {"column missing", "CREATE TABLE threads (id TEXT, created_at INTEGER);", "err no such column: cwd"},
    };
    // The loop writes through run_sql() instead of make_db(), because some cases need a different
    // table, so the folder has to be made here.
    fs_testing::make_dirs(codex_);
    for (const auto& c : cases) {
        const std::string path = codex_ + "/state_5.sqlite";
        ::unlink(path.c_str());
        // The old file is removed before this, since the SQL creates a table and would otherwise
        // run against the previous case's database.
        run_sql(path, c.sql);
        // The empty cwd keeps the directory filter out of the way; with "/p" the row holding a
        // NULL cwd would be filtered out and never reach the type check.
        EXPECT_EQ(threads("", 0), c.expected) << c.name;
    }
    // Replaces the last case's database with bytes that lack SQLite's file header, so the failure
    // comes from the file and not from the query.
    write_bytes(codex_ + "/state_5.sqlite", std::string(4096, 'x'));
    EXPECT_EQ(threads("", 0), "err file is not a database");
}

// An absent folder and a folder without a matching name are both normal states and give an empty
// list, not an error. The .bak file shows that the name must end in .sqlite, not just contain it.
TEST_F(CodexLookupTest, NoFolderOrNoCandidateIsEmpty) {
    EXPECT_EQ(threads("", 0), "ok []") << "no .codex";
    fs_testing::make_dirs(codex_);
    write_bytes(codex_ + "/logs_2.sqlite", "");
    write_bytes(codex_ + "/state_5.sqlite-wal", "");
    write_bytes(codex_ + "/state_5.sqlite.bak", "");
    EXPECT_EQ(threads("", 0), "ok []") << "no candidate";
}

TEST_F(CodexLookupTest, FolderThatCannotBeListedFails) {
    // A plain file where the folder belongs is not the same as a missing folder: listing it fails
    // with the system's error 20, and that must reach the caller.
    write_bytes(codex_, "a file");
    EXPECT_EQ(threads("", 0), "err Not a directory (os error 20)");
}

// The database is looked up by listing, so it can vanish before the open: the read-only open
// then fails and never creates it.
TEST_F(CodexLookupTest, MissingDatabaseIsNeverCreated) {
    fs_testing::make_dirs(codex_);
    const std::string target = root_ + "/gone.sqlite";
    // A link to a missing target stands in for a database that vanishes: the listing still shows
    // the name, but opening it finds nothing.
    ASSERT_EQ(::symlink(target.c_str(), (codex_ + "/state_5.sqlite").c_str()), 0);
    EXPECT_EQ(threads("", 0), "err unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(target));
    // Only the link itself may remain, so a journal or log file left behind by the failed open
    // would show up here.
    EXPECT_EQ(fs_testing::names_in(codex_), std::set<std::string>{"state_5.sqlite"});
}

// --- prompt history -----------------------------------------------------------------------

std::string history_line(const std::string& id, const std::string& ts_json) {
    // `ts_json` is pasted in as raw JSON, which lets callers pass a fraction, a quoted string or a
    // number too large for int64_t. The line feed is included, so lines can be joined directly.
    return R"({"session_id":")" + id + R"(","ts":)" + ts_json + R"(,"text":"a codex prompt"})" "\n";
}

// The limit cuts from the front of the list but does not reverse it: for s1 to s10 and limit 3 the
// reply is s8, s9, s10. A `ts` that is missing or no signed 64-bit integer becomes 0 and keeps its
// entry, for example 9223372036854775808, one above the maximum. A missing or non-string
// session_id drops the entry.
TEST_F(CodexLookupTest, RecentSessionsKeepFileOrderAndTheNewestLimit) {
    std::string ten;
    for (int i = 1; i <= 10; ++i) ten += history_line("s" + std::to_string(i), std::to_string(1797335160 + i));
    const struct {
        const char* name;
        std::string history;
        std::optional<uint64_t> limit;
        std::string expected;
    } cases[] = {
        {"limit 3 keeps the last three", ten, 3,
         R"(ok [{"session_id":"s8","ts":1797335168},{"session_id":"s9","ts":1797335169},{"session_id":"s10","ts":1797335170}])"},
        {"limit 0", ten, 0, "ok []"},
        {"limit above the count", history_line("a", "1") + history_line("b", "2"), 5,
         R"(ok [{"session_id":"a","ts":1},{"session_id":"b","ts":2}])"},
        {"as the agent writes it", R"({"session_id":"01a27985-fa97-7d31-b171-2d55f794a781","ts":1797335160,"text":"first codex tui prompt"})" "\n",
         std::nullopt, R"(ok [{"session_id":"01a27985-fa97-7d31-b171-2d55f794a781","ts":1797335160}])"},
        {"ts missing, fractional, a string, above the signed range, negative",
         R"({"session_id":"a"})" "\n" + history_line("b", "1.5") + history_line("c", R"("7")") +
             history_line("d", "9223372036854775808") + history_line("e", "-7"),
         std::nullopt,
         R"(ok [{"session_id":"a","ts":0},{"session_id":"b","ts":0},{"session_id":"c","ts":0},{"session_id":"d","ts":0},{"session_id":"e","ts":-7}])"},
        {"lines without a string session_id or not JSON are skipped",
         history_line("a", "1") + R"({"ts":2})" "\n" + R"({"session_id":3,"ts":3})" "\n" + "garbage\n\n" + "[1]\n" +
             history_line("b", "4") + R"({"session_id":"cut","ts")",
         std::nullopt, R"(ok [{"session_id":"a","ts":1},{"session_id":"b","ts":4}])"},
        {"carriage returns", "\r\n" R"({"session_id":"a","ts":1})" "\r\n", std::nullopt, R"(ok [{"session_id":"a","ts":1}])"},
        {"empty file", "", 3, "ok []"},
    };
    for (const auto& c : cases) {
        write_history(c.history);
        EXPECT_EQ(outcome(get_codex_recent_sessions(c.limit)), c.expected) << c.name;
    }
}

// The window is counted from the end of the file. `rest` alone is longer than 1 MiB, so "early"
// lies outside it.
TEST_F(CodexLookupTest, RecentSessionsReadTheLastMebibyteOnly) {
    const std::string early = history_line("early", "1");
    std::string rest;
    while (rest.size() < 1024 * 1024 + 1000) rest += history_line("later", "2");
    write_history(early + rest);
    const Reply reply = get_codex_recent_sessions(std::nullopt);
    ASSERT_TRUE(reply.is_ok()) << reply.error();
    // A line is 54 bytes, and 1048576 / 54 gives 19418 with 4 bytes over. Those 4 bytes are the
    // tail of a line cut by the window's start, so they must not count as an entry.
    const size_t line = history_line("later", "2").size();
    EXPECT_EQ(reply.value().size(), (1024 * 1024) / line) << "the cut first line and everything before it are skipped";
    for (const Json& e : reply.value()) ASSERT_EQ(e["session_id"], "later");
}

// Only line feeds are trimmed from the end, so after "\r\n" the carriage return is left as the
// last line and fails to parse. Valid JSON without a string session_id gives null instead of an
// error, and the lookup does not go back to an earlier line for an id.
TEST_F(CodexLookupTest, LatestSessionReadsTheLastLine) {
    const struct {
        const char* name;
        std::string history;
        std::string expected;
    } cases[] = {
        {"last line", history_line("a", "1") + history_line("b", "2"), R"(ok "b")"},
        {"trailing line feeds skipped", history_line("a", "1") + "\n\n\n", R"(ok "a")"},
        {"a lone carriage return is the last piece", history_line("a", "1") + "\r\n", "err "},
        {"no final line feed", history_line("a", "1") + R"({"session_id":"b"})", R"(ok "b")"},
        {"last line without a string session_id", history_line("a", "1") + R"({"session_id":null})" "\n", "ok null"},
        {"last line not an object", history_line("a", "1") + "[]\n", "ok null"},
        {"invalid UTF-8 becomes U+FFFD", "{\"session_id\":\"a\xff\"}\n", "ok \"a\xEF\xBF\xBD\""},
        {"only line feeds", "\n\n", "ok null"},
        {"empty file", "", "ok null"},
    };
    for (const auto& c : cases) {
        write_history(c.history);
        const std::string got = outcome(get_codex_latest_session());
        // The bare "err " in the table is a marker for some parser error; its full text is not
        // compared here.
        if (c.expected == "err ") {
            EXPECT_TRUE(got.starts_with("err [json.exception.parse_error")) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// A cut last line fails the latest-session lookup with the parser's message, while the recent
// list skips it. A last line longer than 64 KiB is cut by the latest lookup's window and fails
// the same way, while the recent list's 1 MiB window holds it whole.
TEST_F(CodexLookupTest, CutLastLineFailsLatestButNotRecent) {
    const std::string history = history_line("a", "1") + R"({"session_id":"b","ts":2,"te)";
    write_history(history);
    EXPECT_EQ(outcome(get_codex_latest_session()),
              "err [json.exception.parse_error.101] parse error at line 1, column 29: syntax error while parsing "
              "object key - invalid string: missing closing quote; last read: '\"te'; expected string literal");
    EXPECT_EQ(outcome(get_codex_recent_sessions(std::nullopt)), R"(ok [{"session_id":"a","ts":1}])");

    // 70000 bytes of text exceed 64 KiB, which is 65536, so the latest lookup sees only the tail
    // of the line, starting among the x's. The recent list reads the line whole and gives 0 for
    // its missing `ts`.
    write_history(history_line("a", "1") + R"({"session_id":"b","text":")" + std::string(70000, 'x') + "\"}\n");
    EXPECT_TRUE(outcome(get_codex_latest_session()).starts_with("err [json.exception.parse_error"));
    EXPECT_EQ(outcome(get_codex_recent_sessions(std::nullopt)), R"(ok [{"session_id":"a","ts":1},{"session_id":"b","ts":0}])");
}

// Without a history there is simply no session, so the replies are null and an empty list.
TEST_F(CodexLookupTest, HistoryAbsentOrUnreadable) {
    EXPECT_EQ(outcome(get_codex_latest_session()), "ok null");
    EXPECT_EQ(outcome(get_codex_recent_sessions(2)), "ok []");
    // A folder under the history's name exists but cannot be read as a file, which must come back
    // as an error and not pass for an absent history.
    fs_testing::make_dirs(codex_ + "/history.jsonl");
    EXPECT_TRUE(fs_testing::is_os_error(outcome(get_codex_latest_session())));
    EXPECT_TRUE(fs_testing::is_os_error(outcome(get_codex_recent_sessions(2))));
}

}  // namespace
}  // namespace orvane
