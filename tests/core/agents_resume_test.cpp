// The records that tell which conversation an agent process holds and whether it can be
// resumed: Claude Code's sessions/PID.json, each agent's conversation check, and Gemini CLI's
// chats by start time. Each case is a small temporary HOME.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent_fixtures.h"
#include "agents/agent_commands.h"
#include "agents/conversation_checks.h"
#include "agents/session_id.h"
#include "codex_fixtures.h"

namespace orvane {
namespace {

using fs_testing::make_dirs;
using fs_testing::outcome;
using fs_testing::write_bytes;

// An id starts with an ASCII letter or digit, goes on with those or with dot, dash and underscore,
// never has two dots in a row and is at most 128 bytes long: 128 pass, 129 do not. Ids end up in
// file names, so a slash or ".." could lead to another folder. The NUL case is built with its
// length so that the byte really reaches the check.
TEST(SessionIds, OnlyPlainNamesAreSafe) {
    for (const std::string& id : std::vector<std::string>{"3d6c9c0d-6900-4efd-89a7-c91148186f89", "a", "A.b_c-9", std::string(128, 'x')}) {
        EXPECT_TRUE(is_safe_session_id(id)) << id;
    }
    for (const std::string& id : std::vector<std::string>{"", "-x", ".x", "_x", "a..b", "a/b", "../x", "a b", "a\nb", "a;rm", "é",
                                 std::string(129, 'x'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(is_safe_session_id(id)) << id;
    }
}

// Different paths can share one folder name, since a dot, a space, an underscore and a dash all
// turn into a dash: /a.b and /a-b both give -a-b. The name cannot be turned back into a path.
TEST(ClaudeFolders, EveryCharacterButLettersAndDigitsBecomesADash) {
    EXPECT_EQ(claude_project_folder_name("/home/me/my.proj_x y-Z"), "-home-me-my-proj-x-y-Z");
    EXPECT_EQ(claude_project_folder_name("/p/é"), "-p---");  // each byte of a UTF-8 letter
    EXPECT_EQ(claude_project_folder_name("/../x"), "----x");
}

class ClaudeProcessSessionTest : public fs_testing::TempHomeTest {
protected:
    // The base SetUp has to run first, as the folder below is built from home_.
    void SetUp() override {
        TempHomeTest::SetUp();
        make_dirs(home_ + "/.claude/sessions");
    }
    // The pid here only names the file. The pid inside the JSON is the caller's, so a case can
    // make the two disagree.
    void record(int pid, const std::string& json) { write_bytes(home_ + "/.claude/sessions/" + std::to_string(pid) + ".json", json); }
};

// Pids are reused, so the file name alone proves nothing: the pid in the record and its procStart
// must both match the process asked about. A record that fails any check gives null, not an error.
TEST_F(ClaudeProcessSessionTest, TheRecordCountsOnlyForTheProcessItNames) {
    const std::string full =
        R"({"pid":20051,"sessionId":"3d6c9c0d-6900-4efd-89a7-c91148186f89","cwd":"/home/me/proj","startedAt":1797372247205,)"
        R"("procStart":"102685","version":"2.1.347","kind":"interactive","status":"busy","updatedAt":1797372275294})";
    record(20051, full);
    EXPECT_EQ(outcome(get_claude_process_session(20051, 102685)),
              R"(ok {"session_id":"3d6c9c0d-6900-4efd-89a7-c91148186f89","cwd":"/home/me/proj","status":"busy","updated_at":1797372275294})");

    // `file_pid` names the file written, while `pid` and `start` are what is asked for. procStart
    // must be a string spelled just like the number, so for start 5 both the JSON number 5 and the
    // text "05" are turned down. Only pid, procStart and sessionId are required; a missing cwd or
    // an updatedAt of the wrong type becomes null, and an unknown status is passed on.
    const struct {
        const char* what;
        int file_pid;
        std::string json;
        int64_t pid;
        uint64_t start;
        std::string expected;
    } cases[] = {
        {"a reused pid: another start time", 20051, full, 20051, 102686, "ok null"},
        {"no record for the pid", 20051, full, 20052, 102685, "ok null"},
        {"record naming another pid", 7, R"({"pid":8,"procStart":"5","sessionId":"s"})", 7, 5, "ok null"},
        {"start time as a number", 7, R"({"pid":7,"procStart":5,"sessionId":"s"})", 7, 5, "ok null"},
        {"start time with a leading zero", 7, R"({"pid":7,"procStart":"05","sessionId":"s"})", 7, 5, "ok null"},
        {"pid as a string", 7, R"({"pid":"7","procStart":"5","sessionId":"s"})", 7, 5, "ok null"},
        {"unsafe session id", 7, R"({"pid":7,"procStart":"5","sessionId":"../x"})", 7, 5, "ok null"},
        {"no session id", 7, R"({"pid":7,"procStart":"5"})", 7, 5, "ok null"},
        {"cut by a write in progress", 7, R"({"pid":7,"procStart":"5","sessionId":"s")", 7, 5, "ok null"},
        {"not an object", 7, "[7]", 7, 5, "ok null"},
        {"unknown status and missing fields kept as they are", 7,
         R"({"pid":7,"procStart":"5","sessionId":"s","status":"thinking","updatedAt":"soon"})", 7, 5,
         R"(ok {"session_id":"s","cwd":null,"status":"thinking","updated_at":null})"},
    };
    for (const auto& c : cases) {
        // Emptying the folder leaves this case's record as the only one, so a file from an earlier
        // round cannot answer.
        std::filesystem::remove_all(home_ + "/.claude/sessions");
        make_dirs(home_ + "/.claude/sessions");
        record(c.file_pid, c.json);
        EXPECT_EQ(outcome(get_claude_process_session(c.pid, c.start)), c.expected) << c.what;
    }
}

TEST_F(ClaudeProcessSessionTest, AFolderOrAnEndlessFileInPlaceOfTheRecordIsNoRecord) {
    make_dirs(home_ + "/.claude/sessions/7.json");
    EXPECT_EQ(outcome(get_claude_process_session(7, 5)), "ok null");
    // The link must exist for the next check to mean anything: a missing record also gives "ok
    // null". Reading /dev/zero to its end would never return.
    ASSERT_EQ(::symlink("/dev/zero", (home_ + "/.claude/sessions/8.json").c_str()), 0);
    EXPECT_EQ(outcome(get_claude_process_session(8, 5)), "ok null");
}

class ConversationCheckTest : public fs_testing::TempHomeTest {
protected:
    std::string check(const std::string& kind, const std::string& project, const std::string& id) {
        return outcome(check_agent_conversation(kind, project, id));
    }
    // Compares the whole text, so a positive answer that also carried a reason would not pass.
    static bool resumable(const std::string& result) { return result == R"(ok {"resumable":true})"; }
    // For refusals whose wording is left open: the outcome must be "ok" with resumable false and a
    // reason ending in a full stop. An "err" outcome does not count as a refusal here.
    static bool refused_with_reason(const std::string& result) {
        return result.starts_with(R"(ok {"resumable":false,"reason":")") && result.ends_with(".\"}");
    }
};

TEST_F(ConversationCheckTest, UnknownKindsAndUnsafeIdsAreRefusedBeforeAnyPath) {
    make_dirs(home_ + "/.claude/projects/-p");
    write_bytes(home_ + "/.claude/x.jsonl", "{}");  // what "../x" would reach from the project folder
    // Bad arguments give an error, unlike a conversation that is merely missing, which gives
    // resumable false. Kind names are case-sensitive here too.
    EXPECT_EQ(check("Claude", "/p", "x"), R"(err unknown agent kind "Claude": expected claude, codex or gemini)");
    EXPECT_EQ(check("claude", "/p", "../x"), R"(err refused session id "../x": not a safe id)");
    EXPECT_EQ(check("codex", "/p", "a/b"), R"(err refused session id "a/b": not a safe id)");
    EXPECT_EQ(check("gemini", "", "x"), "err refused an empty project path");
}

TEST_F(ConversationCheckTest, ClaudeNeedsTheTranscriptOfThatProject) {
    // The folder name is what claude_project_folder_name makes of "/home/me/my.proj_x y-Z", the
    // project asked for below.
    const std::string folder = home_ + "/.claude/projects/-home-me-my-proj-x-y-Z";
    make_dirs(folder);
    // One empty object is enough: for Claude the file's existence is checked, not whether it holds
    // a prompt, as it is for Gemini.
    write_bytes(folder + "/s1.jsonl", "{}\n");
    make_dirs(folder + "/s2.jsonl");  // a folder is no transcript
    EXPECT_TRUE(resumable(check("claude", "/home/me/my.proj_x y-Z", "s1")));
    EXPECT_EQ(check("claude", "/home/me/my.proj_x y-Z", "s3"),
              R"(ok {"resumable":false,"reason":"Claude Code has no transcript of conversation s3 for this project."})");
    EXPECT_TRUE(refused_with_reason(check("claude", "/home/me/my.proj_x y-Z", "s2")));
    // Transcript s1 exists, but under another project's folder, so it does not count.
    EXPECT_TRUE(refused_with_reason(check("claude", "/home/me/other", "s1")));
}

TEST_F(ConversationCheckTest, CodexNeedsTheThreadOfThatFolderOrItsRolloutFile) {
    make_dirs(home_ + "/.codex");
    const std::string db = home_ + "/.codex/state_5.sqlite";
    // The database is asked first. A thread found there must have the project as its folder,
    // trailing slashes aside, and t2 is refused with the folder it belongs to. Only an id without
    // a row, such as t3, is left to the rollout files.
    fs_testing::run_sql(db, std::string(fs_testing::kThreadsTable) + fs_testing::thread_row("'t1'", "'/p'", "5") +
                                fs_testing::thread_row("'t2'", "'/q'", "6"));
    EXPECT_TRUE(resumable(check("codex", "/p", "t1")));
    EXPECT_TRUE(resumable(check("codex", "/p/", "t1")));
    EXPECT_EQ(check("codex", "/p", "t2"),
              R"(ok {"resumable":false,"reason":"The Codex CLI thread t2 belongs to another folder, /q."})");
    EXPECT_EQ(check("codex", "/p", "t3"),
              R"(ok {"resumable":false,"reason":"Codex CLI has no thread t3 and no rollout file for it."})");

    const std::string day = home_ + "/.codex/sessions/2026/12/15";
    make_dirs(day);
    // The id stands between the time and the extension, and must be matched whole: xt4 must not
    // answer for t4. The folder named for t5 shows that the entry must also be a file.
    write_bytes(day + "/rollout-2026-12-15T11-47-02-t3.jsonl", "{}\n");
    write_bytes(day + "/rollout-2026-12-15T11-47-02-xt4.jsonl", "{}\n");  // another id ending in t4
    make_dirs(day + "/rollout-2026-12-15T11-47-02-t5.jsonl");
    // The same question was refused above; the new rollout file alone changes the answer. Its
    // content names no folder, so this path does not tie the thread to the project.
    EXPECT_TRUE(resumable(check("codex", "/p", "t3")));
    EXPECT_TRUE(refused_with_reason(check("codex", "/p", "t4")));
    EXPECT_TRUE(refused_with_reason(check("codex", "/p", "t5")));

    // Without a readable database the rollout file still answers; with neither, the failure shows.
    std::filesystem::remove(db);
    write_bytes(db, "not a database");
    EXPECT_TRUE(resumable(check("codex", "/p", "t3")));
    // Thread t1 was resumable while the database could be read. It has no rollout file, so now
    // nothing can tell whether it exists, and the database error is returned instead of a false
    // "not resumable".
    EXPECT_EQ(check("codex", "/p", "t1"), "err file is not a database");
}

// A chat log as Gemini CLI writes it: its header, then the messages given.
std::string gemini_log(const std::string& id, const std::string& start, const std::string& messages) {
    // The header takes one line of its own. `messages` is appended as it stands, so each message
    // must bring its own newline.
    return R"({"sessionId":")" + id + R"(","projectHash":"9f2c","startTime":")" + start + R"(","kind":"main"})" "\n" + messages;
}
const std::string kUserLine = R"({"id":"m1","type":"user","content":[{"text":"hello"}]})" "\n";
// The content is the word "user" while the type is gemini, so a search for that word anywhere in
// the line would wrongly count it as a prompt.
const std::string kGeminiLine = R"({"id":"m2","type":"gemini","content":"user"})" "\n";

class GeminiSessionsTest : public fs_testing::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        chats_ = home_ + "/.gemini/tmp/proj/chats";
        make_dirs(chats_);
        // This file ties the folder "proj" to the project path /p; lookups match on its content,
        // not on the folder's name.
        write_bytes(home_ + "/.gemini/tmp/proj/.project_root", "/p");
    }
    void chat(const std::string& name, const std::string& content) { write_bytes(chats_ + "/" + name, content); }
    std::string chats_;
};

// Four chats pass, sorted by the start time in their header: b at 221500, a at 222113, c at 223000
// and d at 224000 (last six digits). The fraction may have one digit, three or none. Dropped
// without an error are the chat that started too early, the one with an unsafe id, the cut header
// and the file with another extension.
TEST_F(GeminiSessionsTest, ChatsStartedSinceATimeOldestFirstWithTheirPrompts) {
    chat("session-a.jsonl", gemini_log("a", "2026-12-15T11:47:02.113Z", kGeminiLine + kUserLine));
    chat("session-b.jsonl", gemini_log("b", "2026-12-15T11:47:01.5Z", kGeminiLine));
    // The .json form is one object with a messages array, where the .jsonl form has a line for
    // each message. Both are read, and an empty array means no prompt.
    chat("session-c.json", R"({"sessionId":"c","startTime":"2026-12-15T11:47:03Z","messages":[{"type":"user"}]})");
    chat("session-d.json", R"({"sessionId":"d","startTime":"2026-12-15T11:47:04Z","messages":[]})");
    chat("session-old.jsonl", gemini_log("old", "2026-12-15T11:40:00.000Z", kUserLine));
    chat("session-unsafe.jsonl", gemini_log("../x", "2026-12-15T11:47:05.000Z", kUserLine));
    chat("session-cut.jsonl", R"({"sessionId":"cut")");
    chat("notes.txt", gemini_log("txt", "2026-12-15T11:47:06.000Z", kUserLine));
    const int64_t since = 1797335221000;  // 2026-12-15T11:47:01.000Z
    EXPECT_EQ(outcome(get_gemini_sessions_after("/p/", since, std::nullopt)),
              R"(ok [{"session_id":"b","started_at":1797335221500,"has_user_message":false},)"
              R"({"session_id":"a","started_at":1797335222113,"has_user_message":true},)"
              R"({"session_id":"c","started_at":1797335223000,"has_user_message":true},)"
              R"({"session_id":"d","started_at":1797335224000,"has_user_message":false}])");
    // The bound is inclusive: it equals a's start to the millisecond. The limit is applied after
    // sorting, so it keeps the oldest match and drops c and d.
    EXPECT_EQ(outcome(get_gemini_sessions_after("/p", 1797335222113, 1)),
              R"(ok [{"session_id":"a","started_at":1797335222113,"has_user_message":true}])");
    EXPECT_EQ(outcome(get_gemini_sessions_after("/other", 0, std::nullopt)), "ok []");
}

TEST_F(GeminiSessionsTest, APromptFarIntoALongLogIsFound) {
    // Over 100 KiB of agent messages come before the only prompt, so a search that reads just the
    // start of the log would report none.
    std::string messages;
    while (messages.size() < 100 * 1024) messages += kGeminiLine;
    chat("session-long.jsonl", gemini_log("long", "2026-12-15T11:47:02.000Z", messages + kUserLine));
    EXPECT_EQ(outcome(get_gemini_sessions_after("/p", 0, std::nullopt)),
              R"(ok [{"session_id":"long","started_at":1797335222000,"has_user_message":true}])");
}

TEST_F(ConversationCheckTest, GeminiNeedsAChatOfThatProjectHoldingAPrompt) {
    const std::string chats = home_ + "/.gemini/tmp/proj/chats";
    make_dirs(chats);
    write_bytes(home_ + "/.gemini/tmp/proj/.project_root", "/p");
    // The ids g1 and g2 appear only in the headers, not in the file names, so a chat must be found
    // by reading its header.
    write_bytes(chats + "/a.jsonl", gemini_log("g1", "2026-12-15T11:47:02.000Z", kGeminiLine + kUserLine));
    write_bytes(chats + "/b.jsonl", gemini_log("g2", "2026-12-15T11:47:02.000Z", kGeminiLine));
    EXPECT_TRUE(resumable(check("gemini", "/p", "g1")));
    // Three refusals are told apart: a chat without a prompt, no such chat in the project's
    // folder, and no folder for the project at all.
    EXPECT_EQ(check("gemini", "/p", "g2"),
              R"(ok {"resumable":false,"reason":"The Gemini CLI chat g2 holds no prompt, so there is nothing to resume."})");
    EXPECT_EQ(check("gemini", "/p", "g3"), R"(ok {"resumable":false,"reason":"No Gemini CLI chat g3 was found for this project."})");
    EXPECT_EQ(check("gemini", "/q", "g1"), R"(ok {"resumable":false,"reason":"Gemini CLI keeps no chats for this project."})");
}

}  // namespace
}  // namespace orvane
