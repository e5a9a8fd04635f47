// Every agent lookup once through orvane-headless, with one fixture HOME holding the records of
// all three agents: shows the exact JSON that crosses the bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_fixtures.h"
#include "codex_fixtures.h"
#include "headless_child.h"

namespace orvane {
namespace {

using fs_testing::write_bytes;

class AgentsHeadlessTest : public fs_testing::TempHomeTest {};

TEST_F(AgentsHeadlessTest, EveryCommandAnswersThroughTheBridge) {
    fs_testing::make_dirs(home_ + "/.claude");
    // Both prompts belong to one project, so the lookup must pick the later one. Its timestamp is
    // 1797335077879; the second case asks from 1797335077880, one millisecond past it, and gets
    // null.
    write_bytes(home_ + "/.claude/history.jsonl",
                R"({"display":"/status","pastedContents":{},"timestamp":1797335070000,"project":"/home/user/proj","sessionId":"c-old"})" "\n"
                R"({"display":"fix it","pastedContents":{},"timestamp":1797335077879,"project":"/home/user/proj","sessionId":"dc753efc-f379-4bd8-8d94-8ecaeb9fe995"})" "\n");
    const std::string codex = home_ + "/.codex";
    fs_testing::make_dirs(codex);
    // Thread times are whole seconds while the request gives milliseconds. A bound of
    // 1797335160999 still returns the thread created at 1797335160, so the bound is cut down to
    // its second, not rounded up. The empty cwd lets both folders through, and the rows come back
    // oldest first.
    fs_testing::run_sql(codex + "/state_5.sqlite",
                        std::string("PRAGMA journal_mode=WAL;") + fs_testing::kThreadsTable +
                            fs_testing::thread_row("'01a27985-fa97-7d31-b171-2d55f794a781'", "'/home/user/proj'", "1797335160") +
                            fs_testing::thread_row("'01a27985-0000-7000-8000-000000000002'", "'/home/user/other'", "1797335170"));
    // A second database without a threads table lies beside the first; the thread lookup must
    // still answer from state_5.sqlite.
    fs_testing::run_sql(codex + "/logs_2.sqlite", "CREATE TABLE logs (x);");
    // Here ts is in seconds. The newest entry answers the latest-session lookup and is also what a
    // recent list with limit 1 keeps.
    write_bytes(codex + "/history.jsonl",
                R"({"session_id":"01a27985-fa97-7d31-b171-2d55f794a781","ts":1797335160,"text":"first codex tui prompt"})" "\n"
                R"({"session_id":"01a27985-0000-7000-8000-000000000002","ts":1797335170,"text":"second"})" "\n");
    const std::string gemini = home_ + "/.gemini/tmp/proj";
    fs_testing::make_dirs(gemini + "/chats");
    write_bytes(gemini + "/.project_root", "/home/user/proj");
    write_bytes(gemini + "/chats/session-2026-12-15T11-47-f0d006a1.jsonl",
                R"({"sessionId":"f0d006a1-8d90-4594-bdd8-845c3e648cab","projectHash":"ab12","startTime":"2026-12-15T11:47:02.113Z","lastUpdated":"2026-12-15T11:47:02.113Z","kind":"main"})" "\n"
                R"({"$set":{"lastUpdated":"2026-12-15T11:47:09.000Z"}})" "\n");
    // The modification time decides the last case, not the header: 1797335222001 is one
    // millisecond past this mtime yet before the header's startTime of 1797335222113, and the
    // reply is null.
    fs_testing::set_mtime(gemini + "/chats/session-2026-12-15T11-47-f0d006a1.jsonl", 1797335222);

    // Replies are compared as exact text, so key order and spacing count. The first request ends
    // its path in a slash that the record lacks and must match all the same.
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {R"({"cmd":"get_claude_latest_session","args":{"projectPath":"/home/user/proj/"}})",
         R"({"ok":"dc753efc-f379-4bd8-8d94-8ecaeb9fe995"})"},
        {R"({"cmd":"get_claude_latest_session_after","args":{"projectPath":"/home/user/proj","minTsMs":1797335077880}})",
         R"({"ok":null})"},
        {R"({"cmd":"get_codex_threads_after","args":{"cwd":"","minTsMs":1797335160999,"limit":null}})",
         R"({"ok":[{"session_id":"01a27985-fa97-7d31-b171-2d55f794a781","created_at":1797335160,"cwd":"/home/user/proj"},)"
         R"({"session_id":"01a27985-0000-7000-8000-000000000002","created_at":1797335170,"cwd":"/home/user/other"}]})"},
        {R"({"cmd":"get_codex_recent_sessions","args":{"limit":1}})",
         R"({"ok":[{"session_id":"01a27985-0000-7000-8000-000000000002","ts":1797335170}]})"},
        {R"({"cmd":"get_codex_latest_session","args":{}})", R"({"ok":"01a27985-0000-7000-8000-000000000002"})"},
        {R"({"cmd":"get_gemini_latest_session","args":{"projectPath":"/home/user/proj"}})",
         R"({"ok":"f0d006a1-8d90-4594-bdd8-845c3e648cab"})"},
        {R"({"cmd":"get_gemini_latest_session_after","args":{"projectPath":"/home/user/proj","minTsMs":1797335222001}})",
         R"({"ok":null})"},
    };
    std::vector<std::string> requests;
    for (const auto& c : cases) requests.push_back(c.request);
    const std::vector<std::string> replies = fs_testing::run_headless(requests);
    // A mismatch must end the test here: the loop below runs to replies.size() and indexes cases
    // with it, so extra replies would read past the table.
    ASSERT_EQ(replies.size(), std::size(cases));
    for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], cases[i].reply) << cases[i].request;
}

}  // namespace
}  // namespace orvane
