/*
 * Exercises the path of a command from its name and JSON arguments to its Reply: dispatch_command
 * looks the name up, decodes the arguments and runs the handler, and an error can come from each
 * step. The tests tell these steps apart by the error text, "not found" for the name and "invalid
 * args" for decoding. command_thread is checked beside it, since a shell asks it where to run the
 * same command. Each test builds its own SessionState and NullEvents and passes them in
 * CoreServices; the log level and renderer tests also change the process environment and clear
 * their variable at the end.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "sessions/session_state.h"
#include "temp_home.h"

namespace orvane {
namespace {

// Stands in for the window's event channel, so that commands can be dispatched without a page to
// receive what they emit.
class NullEvents : public EventSink {
public:
    // Drops the event and returns an empty optional for each call.
    std::optional<std::string> emit(std::string_view, std::string) override { return std::nullopt; }
};

struct DecodeCase {
    const char* name;
    const char* command;
    // Kept as JSON text and parsed in the test, so numbers reach the decoder in the kind the
    // parser gives them, as with 2.0 or 18446744073709551615.
    const char* args;
    const char* refused_key;  // nullptr: the arguments decode and the handler runs
};

// Each refusal must name both the command and the key, and must come before the handler runs.
const DecodeCase kDecodeCases[] = {
    {"cols above cell range", "resize_session", R"({"id":"x","cols":70000,"rows":5})", "cols"},
    {"rows as digit string", "resize_session", R"({"id":"x","cols":80,"rows":"24"})", "rows"},
    {"negative cols", "resize_session", R"({"id":"x","cols":-1,"rows":24})", "cols"},
    {"fractional rows", "resize_session", R"({"id":"x","cols":80,"rows":24.5})", "rows"},
    {"missing rows", "resize_session", R"({"id":"x","cols":80})", "rows"},
    {"null id", "resize_session", R"({"id":null,"cols":80,"rows":24})", "id"},
    {"cells at the top of the range", "resize_session", R"({"id":"x","cols":65535,"rows":0})", nullptr},
    {"timestamp fraction", "get_codex_threads_after", R"({"cwd":"/","minTsMs":1.5})", "minTsMs"},
    {"timestamp negative runs", "get_codex_threads_after", R"({"cwd":"/","minTsMs":-5})", nullptr},
    {"timestamp above int64", "get_codex_threads_after", R"({"cwd":"/","minTsMs":9223372036854775808})", "minTsMs"},
    {"timestamp digit string", "get_claude_latest_session_after", R"({"projectPath":"/","minTsMs":"5"})", "minTsMs"},
    {"timestamp missing", "get_gemini_latest_session_after", R"({"projectPath":"/"})", "minTsMs"},
    {"pid zero", "get_claude_process_session", R"({"pid":0,"startTime":5})", "pid"},
    {"pid above 32 bits", "get_claude_process_session", R"({"pid":2147483648,"startTime":5})", "pid"},
    {"start time negative", "get_claude_process_session", R"({"pid":1,"startTime":-1})", "startTime"},
    {"start time missing", "get_claude_process_session", R"({"pid":1})", "startTime"},
    {"pid and start time at the top", "get_claude_process_session",
     R"({"pid":2147483647,"startTime":9223372036854775807})", nullptr},
    {"session id missing", "check_agent_conversation", R"({"kind":"claude","projectPath":"/"})", "sessionId"},
    {"project path with NUL", "get_gemini_sessions_after", R"({"projectPath":"/a\u0000b","minTsMs":0})", "projectPath"},
    {"session as number", "get_session_agent", R"({"id":5})", "id"},
    {"count negative", "read_file_text", R"({"path":"/nonexistent","maxBytes":-1})", "maxBytes"},
    {"count fraction", "read_file_base64", R"({"path":"/nonexistent","maxBytes":2.0})", "maxBytes"},
    {"count digit string", "get_codex_recent_sessions", R"({"limit":"3"})", "limit"},
    {"count null is absent", "read_file_text", R"({"path":"/nonexistent","maxBytes":null})", nullptr},
    {"count at uint64 max", "read_file_text", R"({"path":"/nonexistent","maxBytes":18446744073709551615})", nullptr},
    {"choice not among them", "read_file_part", R"({"path":"/nonexistent","from":"middle"})", "from"},
    {"choice as number", "read_file_part", R"({"path":"/nonexistent","from":1})", "from"},
    {"choice absent takes the default", "read_file_part", R"({"path":"/nonexistent"})", nullptr},
    {"choice given", "read_file_part", R"({"path":"/nonexistent","from":"end"})", nullptr},
    {"text as number", "list_dir", R"({"path":5})", "path"},
    {"brief as text", "list_dir", R"({"path":"/nonexistent","brief":"yes"})", "brief"},
    {"brief null is absent", "list_dir", R"({"path":"/nonexistent","brief":null})", nullptr},
    {"exact path as number", "list_dir", R"({"pathBase64":5})", "pathBase64"},
    {"exact path not Base64", "read_file_text", R"({"pathBase64":"L3Rt*A=="})", "pathBase64"},
    {"exact path without padding", "read_file_text", R"({"pathBase64":"L3RtcA"})", "pathBase64"},
    {"exact path with three pads", "read_file_text", R"({"pathBase64":"L==="})", "pathBase64"},
    {"exact path wins over text", "read_file_text", R"({"path":5,"pathBase64":"L25vbmV4aXN0ZW50"})", nullptr},
    {"watched folders not an array", "watch_dirs", R"({"paths":"/tmp"})", "paths"},
    {"watched folder as number", "watch_dirs", R"({"paths":["/tmp",5]})", "paths"},
    {"watched exact folder not Base64", "watch_dirs", R"({"paths":[],"pathsBase64":["%%%%"]})", "pathsBase64"},
    {"text missing", "load_canvas_state", R"({})", "projectPath"},
    {"optional text as number", "create_session", R"({"shell":1})", "shell"},
    {"mode missing", "set_fn_hotkey_mode", R"({})", "mode"},
    {"unknown keys ignored", "set_fn_hotkey_mode", R"({"mode":"fn","extra":[1,2]})", nullptr},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, RefusesBeforeTheHandlerOrRunsIt) {
    const DecodeCase& c = GetParam();
    // Built anew for each row, so a handler that runs in one row leaves no session behind for the
    // next.
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    const Reply reply = dispatch_command(services, c.command, Json::parse(c.args));
    // An error alone does not mean the arguments were refused: reading /nonexistent or resizing an
    // unknown session fails inside the handler. The words "invalid args" mark a refusal by the
    // decoder.
    const bool refused_by_bridge =
        !reply.is_ok() && reply.error().find("invalid args") != std::string::npos;
    if (c.refused_key == nullptr) {
        // The handler may succeed or fail here; the row asks just that decoding let the call
        // through.
        EXPECT_FALSE(refused_by_bridge) << reply.error();
    } else {
        // Stops here if the call was not refused, because reply.error() below needs a failed
        // reply. The message prints the value or the error, whichever the reply holds.
        ASSERT_TRUE(refused_by_bridge) << (reply.is_ok() ? reply.value().dump() : reply.error());
        EXPECT_NE(reply.error().find(c.command), std::string::npos) << reply.error();
        // The backquotes belong to the search: without them "id" would also be found inside "pid".
        EXPECT_NE(reply.error().find(std::string("`") + c.refused_key + "`"), std::string::npos) << reply.error();
    }
}

INSTANTIATE_TEST_SUITE_P(ArgumentKinds, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) {
                             // Turns the row's name into one GoogleTest accepts, so "pid above 32
                             // bits" becomes "pid_above_32_bits". Two rows whose names differ in
                             // punctuation alone would clash.
                             std::string n = info.param.name;
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Dispatch, UnknownAndWronglyCasedNamesAreRejectedByName) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    // Names match exactly, letter case included, so "List_Dir" is unknown although list_dir
    // exists. The empty name takes the same path and leaves two spaces in a row in the error.
    for (const char* name : {"no_such_command", "List_Dir", "LOG_FRONTEND", ""}) {
        const Reply reply = dispatch_command(services, name, Json::object());
        ASSERT_FALSE(reply.is_ok()) << name;
        EXPECT_EQ(reply.error(), std::string("command ") + name + " not found");
    }
}

// A window shell moves exactly these off its main thread; a misspelt name would silently keep
// a blocking command on it, and an order-sensitive one must never leave the main thread or the
// ordered worker.
TEST(Dispatch, EachCommandRunsWhereItsWorkBelongs) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    // Unknown names belong to the table too: "Read_File_Text" and "no_such_command" must fall back
    // to the main thread.
    const struct {
        const char* command;
        CommandThread thread;
    } cases[] = {
        {"read_file_text", CommandThread::any_worker},
        {"read_file_base64", CommandThread::any_worker},
        {"read_file_part", CommandThread::any_worker},
        {"list_dir", CommandThread::any_worker},
        {"create_session", CommandThread::any_worker},
        {"close_session", CommandThread::any_worker},
        {"get_codex_latest_session", CommandThread::any_worker},
        {"get_codex_recent_sessions", CommandThread::any_worker},
        {"get_codex_threads_after", CommandThread::any_worker},
        {"get_claude_latest_session", CommandThread::any_worker},
        {"get_claude_latest_session_after", CommandThread::any_worker},
        {"get_gemini_latest_session", CommandThread::any_worker},
        {"get_gemini_latest_session_after", CommandThread::any_worker},
        {"get_gemini_sessions_after", CommandThread::any_worker},
        {"get_claude_process_session", CommandThread::any_worker},
        {"check_agent_conversation", CommandThread::any_worker},
        {"get_session_agent", CommandThread::any_worker},
        {"save_canvas_state", CommandThread::ordered_worker},
        {"load_canvas_state", CommandThread::ordered_worker},
        {"list_saved_projects", CommandThread::ordered_worker},
        {"default_root", CommandThread::main},
        {"get_log_level", CommandThread::main},
        {"get_renderer", CommandThread::main},
        {"take_start_folder", CommandThread::main},
        {"write_session", CommandThread::main},
        {"resize_session", CommandThread::main},
        {"log_frontend", CommandThread::main},
        {"set_fn_hotkey_mode", CommandThread::main},
        {"watch_dirs", CommandThread::main},
        {"watch_files", CommandThread::main},
        {"prepare_media", CommandThread::any_worker},
        {"git_status", CommandThread::any_worker},
        {"git_changes", CommandThread::any_worker},
        {"git_diff", CommandThread::any_worker},
        {"watch_git", CommandThread::ordered_worker},
        {"Read_File_Text", CommandThread::main},
        {"no_such_command", CommandThread::main},
    };
    // Started here with no arguments, these two would leave a shell running and the media
    // framework loaded in the test process; their own tests run them.
    const std::set<std::string> started_elsewhere{"create_session", "prepare_media"};
    for (const auto& c : cases) {
        EXPECT_EQ(command_thread(c.command), c.thread) << c.command;
        // Main-thread rows are not dispatched, as they include the unknown names, for which "not
        // found" is the right answer.
        if (c.thread == CommandThread::main || started_elsewhere.contains(c.command)) continue;
        const Reply reply = dispatch_command(services, c.command, Json::object());
        // Checks that the dispatcher knows the worker commands under the same spelling. Success is
        // fine and so is an error about missing arguments; just the "not found" answer fails the
        // row.
        EXPECT_TRUE(reply.is_ok() || reply.error().find("not found") == std::string::npos) << c.command;
    }
}

// The mode is checked for being text and not for its content, so even "anything" succeeds with a
// null reply.
TEST(Dispatch, FnHotkeyModeAcceptsAnyString) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    for (const char* mode : {"fn", "fn_space", "off", "anything", ""}) {
        const Reply reply = dispatch_command(services, "set_fn_hotkey_mode", Json{{"mode", mode}});
        ASSERT_TRUE(reply.is_ok()) << mode;
        EXPECT_TRUE(reply.value().is_null());
    }
}

// A NUL byte ends a name for the system, so a path, shell or working directory holding one
// would name another file or program than the one asked for ("f5.txt\0.png" opened f5.txt).
struct NulCase {
    // The command and key are also the parts from which the expected error text is put together.
    const char* command;
    const char* key;
    Json args;  // "@" stands for the test's folder; the key's value gets a NUL in the middle
};

// Adds Base64 encoding to the temporary home, for the arguments that carry a path as exact bytes.
class NulArgumentTest : public fs_testing::TempHomeTest {
protected:
    static std::string base64_of(const std::string& bytes) {
        // The length is passed along, so bytes after a NUL are encoded too; stopping at the NUL
        // would hide the very thing under test. GLib allocates the result, which is why it is
        // copied and then released with g_free.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        std::string text(encoded);
        g_free(encoded);
        return text;
    }
};

TEST_F(NulArgumentTest, EveryPathShellAndFolderArgumentWithANulIsRefusedBeforeTheCommandActs) {
    // The part before the NUL names a real file, so a path cut short there would be read
    // successfully and the row would fail on is_ok.
    fs_testing::write_bytes(root_ + "/f5.txt", "the file before the NUL");
    // The NUL is added as a one-character string because a literal such as "\0.png" would count as
    // empty when appended as a C string.
    const std::string bad_file = root_ + "/f5.txt" + std::string(1, '\0') + ".png";
    // Cut at the NUL, this is the test's own folder, which exists and could be listed or watched.
    const std::string bad_dir = root_ + std::string(1, '\0') + "/elsewhere";
    const std::string bad_project = "/p" + std::string(1, '\0') + "q";
    // Both spellings of a path are covered, plain text and Base64, for list_dir, read_file_text
    // and watch_dirs. The first watch_dirs row puts a good folder ahead of the bad one, so the
    // whole list must be refused and not just its first entry checked.
    const NulCase cases[] = {
        {"list_dir", "path", {{"path", bad_dir}}},
        {"list_dir", "pathBase64", {{"pathBase64", base64_of(bad_dir)}}},
        {"read_file_text", "path", {{"path", bad_file}}},
        {"read_file_text", "pathBase64", {{"pathBase64", base64_of(bad_file)}}},
        {"watch_dirs", "paths", {{"paths", {root_, bad_dir}}}},
        {"watch_dirs", "pathsBase64", {{"pathsBase64", {base64_of(bad_dir)}}}},
        {"read_file_base64", "path", {{"path", bad_file}, {"maxBytes", 100}}},
        {"read_file_part", "path", {{"path", bad_file}, {"from", "end"}}},
        {"save_canvas_state", "projectPath", {{"projectPath", bad_project}, {"state", "{}"}}},
        {"load_canvas_state", "projectPath", {{"projectPath", bad_project}}},
        {"create_session", "shell", {{"shell", "/bin/sh" + std::string(1, '\0') + " -c evil"}}},
        {"create_session", "cwd", {{"cwd", bad_dir}}},
        {"get_codex_threads_after", "cwd", {{"cwd", bad_dir}, {"minTsMs", 0}}},
        {"get_claude_latest_session", "projectPath", {{"projectPath", bad_project}}},
        {"get_claude_latest_session_after", "projectPath", {{"projectPath", bad_project}, {"minTsMs", 0}}},
        {"get_gemini_latest_session", "projectPath", {{"projectPath", bad_project}}},
        {"get_gemini_latest_session_after", "projectPath", {{"projectPath", bad_project}, {"minTsMs", 0}}},
    };
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    for (const NulCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.key);
        const Reply reply = dispatch_command(services, c.command, c.args);
        ASSERT_FALSE(reply.is_ok()) << reply.value().dump();
        // Compared in full, so the refusal must name the right key and give the NUL as its reason;
        // an error about a file that was not found would not do.
        EXPECT_EQ(reply.error(), std::string("invalid args `") + c.key + "` for command `" + c.command +
                                     "`: contains a NUL byte");
    }
    // The reply by itself would not show a save that wrote first and refused afterwards, so the
    // store's directory is checked as well.
    EXPECT_FALSE(std::filesystem::exists(state_dir())) << "a refused save or load reached the store";
}

// The folder is taken, not read: the first call returns it and later calls return null, so a page
// that asks again does not get it twice.
TEST(StartFolder, HandsTheCommandLineFolderOverOnceThenNull) {
    SessionState sessions;
    NullEvents events;
    struct Case {
        const char* name;
        // Null builds CoreServices with no start folder at all, which must answer like one that
        // holds none.
        StartFolder* folder;
        // Expected answers of successive calls, in order; the length of the list sets how often
        // the command is called.
        std::vector<Json> replies;
    };
    // These are not const because taking the folder changes them, and each serves one row, since a
    // second use would find it already taken.
    StartFolder none;
    StartFolder plain("/home/ana/proj");
    StartFolder quoted("/w/caf\u00e9 \"q\"");
    const Case cases[] = {
        {"no services folder", nullptr, {nullptr, nullptr}},
        {"none named", &none, {nullptr, nullptr}},
        {"plain", &plain, {"/home/ana/proj", nullptr, nullptr}},
        {"escaped", &quoted, {"/w/caf\u00e9 \"q\"", nullptr}},
    };
    for (const Case& c : cases) {
        CoreServices services{sessions, events, c.folder};
        // For the plain row this makes three calls: the folder, null, and null again, so the
        // emptied state must last.
        for (const Json& expected : c.replies) {
            const Reply reply = dispatch_command(services, "take_start_folder", Json::object());
            ASSERT_TRUE(reply.is_ok()) << c.name << ": " << reply.error();
            EXPECT_EQ(reply.value(), expected) << c.name;
        }
    }
}

// The counterpart to the refusals above: the NUL rule is for arguments that name files, folders or
// programs, and must not spread to other text.
TEST(NulArgument, TextThatNamesNoFileMayHoldANul) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    // Three characters long, with the NUL in the middle.
    const std::string with_nul = "a" + std::string(1, '\0') + "b";
    EXPECT_TRUE(dispatch_command(services, "set_fn_hotkey_mode", Json{{"mode", with_nul}}).is_ok());
    // Ctrl+@ types a NUL into a terminal: the write gets past decoding to the session lookup.
    const Reply write = dispatch_command(services, "write_session", Json{{"id", "none"}, {"data", with_nul}});
    // The write still fails, because no session has the id "none". That failure is wanted: it
    // comes from the lookup, which shows that decoding accepted the data.
    ASSERT_FALSE(write.is_ok());
    EXPECT_EQ(write.error().find("invalid args"), std::string::npos) << write.error();
}

// The value must match exactly: "DEBUG" in capitals gives "info", as do an empty and an unset
// variable.
TEST(Dispatch, TheLogLevelIsDebugOnlyWhenAskedFor) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    const struct {
        const char* env;  // nullptr: unset
        const char* level;
    } cases[] = {{nullptr, "info"}, {"debug", "debug"}, {"info", "info"}, {"DEBUG", "info"}, {"", "info"}};
    for (const auto& c : cases) {
        // Unset and empty are separate rows and need separate calls. The last argument lets setenv
        // replace the value left by the row before.
        if (c.env == nullptr) ::unsetenv("ORVANE_LOG");
        else ::setenv("ORVANE_LOG", c.env, 1);
        // Asked again after every change within one process, so a level remembered from the first
        // call would fail the "debug" row.
        const Reply reply = dispatch_command(services, "get_log_level", Json::object());
        ASSERT_TRUE(reply.is_ok()) << reply.error();
        EXPECT_EQ(reply.value(), Json(c.level)) << (c.env ? c.env : "(unset)");
    }
    ::unsetenv("ORVANE_LOG");
}

// "dom" and "webgl" are passed on as given, in exact lower case; anything else, such as "WebGL" or
// "canvas", gives "auto" instead of an error.
TEST(Dispatch, TheRendererIsTheOneAskedForOrElseMeasured) {
    SessionState sessions;
    NullEvents events;
    CoreServices services{sessions, events};
    const struct {
        const char* env;  // nullptr: unset
        const char* renderer;
    } cases[] = {{nullptr, "auto"}, {"dom", "dom"}, {"webgl", "webgl"}, {"WebGL", "auto"}, {"canvas", "auto"}, {"", "auto"}};
    // The first row clears the variable, so a value set in the environment that started the tests
    // does not affect the default.
    for (const auto& c : cases) {
        if (c.env == nullptr) ::unsetenv("ORVANE_RENDERER");
        else ::setenv("ORVANE_RENDERER", c.env, 1);
        const Reply reply = dispatch_command(services, "get_renderer", Json::object());
        ASSERT_TRUE(reply.is_ok()) << reply.error();
        EXPECT_EQ(reply.value(), Json(c.renderer)) << (c.env ? c.env : "(unset)");
    }
    ::unsetenv("ORVANE_RENDERER");
}

}  // namespace
}  // namespace orvane
