/*
 * Maps each command name to the thread it belongs on and the handler that runs it. A call takes
 * two steps: command_thread tells the caller where to run, and dispatch_command then runs the
 * handler on whatever thread it is called from. Handlers read their arguments through an
 * ArgReader, use the shared CoreServices where they need them, and return a Reply. Refused
 * arguments and faults leave a handler as exceptions and become failure replies in
 * dispatch_command.
 */
#include "app/command_table.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

#include "agents/agent_commands.h"
#include "app/args.h"
#include "app/log_frontend.h"
#include "base/log.h"
#include "files/file_commands.h"
#include "files/media_commands.h"
#include "git/git_changes.h"
#include "git/git_status.h"
#include "hotkey/fn_hotkey.h"
#include "platform/gio/path_watch.h"
#include "platform/gst/media_framework.h"
#include "platform/soup/media_server.h"
#include "sessions/session_agent.h"
#include "sessions/session_commands.h"
#include "storage/canvas_state.h"

namespace orvane {
namespace {

using Handler = std::function<Reply(CoreServices&, const ArgReader&)>;

// Each command with the thread its work belongs on (see command_thread) and its handler.
struct Command {
    // Advice for the caller only: dispatch_command does not look at it or switch threads, so a
    // caller that skips command_thread may run slow work on the main thread.
    CommandThread thread;
    Handler handler;
};

constexpr CommandThread kMain = CommandThread::main;
constexpr CommandThread kAnyWorker = CommandThread::any_worker;
constexpr CommandThread kOrderedWorker = CommandThread::ordered_worker;

const std::unordered_map<std::string_view, Command>& command_table() {
    // Built once on first use, which C++ guards against concurrent callers, and only read
    // afterwards, so several threads can look commands up without a lock. The keys are views of
    // string literals, which live as long as the program; a key made from a temporary string would
    // dangle.
    static const std::unordered_map<std::string_view, Command> table = {
        {"list_dir", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             // Here and below, arguments are read into locals first because C++ leaves the order
             // of evaluating a call's arguments open. With the path in its own statement, a call
             // with both a bad path and a bad flag is refused for the path every time.
             auto path = a.path("path");
             return list_dir(path, a.flag("brief"));
         }}},
        // Quick: the monitors are made on the watcher's own thread.
        {"watch_dirs", {kMain,
         [](CoreServices& s, const ArgReader& a) {
             auto folders = a.path_list("paths");
             // The service pointers may be null, so they are tested before use. The arguments are
             // read earlier still, so a malformed call is refused the same way whether or not the
             // service exists.
             if (s.folders == nullptr) return Reply::fail("folders cannot be watched here");
             // An empty list is passed on like any other; missing or null "paths" gives one.
             s.folders->watch_only(std::move(folders), s.events);
             return Reply::ok();
         }}},
        // Quick: the monitors are made on the watcher's own thread.
        {"watch_files", {kMain,
         [](CoreServices& s, const ArgReader& a) {
             auto files = a.path_list("paths");
             if (s.files == nullptr) return Reply::fail("files cannot be watched here");
             s.files->watch_only(std::move(files), s.events);
             return Reply::ok();
         }}},
        {"git_status", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) { return git_status(a.path("projectPath")); }}},
        {"git_changes", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) { return git_changes(a.path("projectPath")); }}},
        {"git_diff", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             auto path = a.path("path");
             auto from = a.optional_path("from");
             constexpr uint64_t kDefaultMostBytes = 2000000;
             // The default applies only when maxBytes is missing or null; an explicit 0 stays 0.
             return git_diff(project, path, from, a.flag("untracked"), a.count("maxBytes").value_or(kDefaultMostBytes));
         }}},
        // Runs git and walks the project's folders; an empty path lets every folder go.
        {"watch_git", {kOrderedWorker,
         [](CoreServices& s, const ArgReader& a) {
             auto project = a.path("projectPath");
             if (s.git_folders == nullptr) return Reply::fail("git status cannot be followed here");
             constexpr size_t kMostFolders = 4000;
             // The empty path is handled here, so git_watched_folders is not called for it. Note
             // that "projectPath" must still be sent: an empty string is a value, while a missing
             // key is refused.
             s.git_folders->watch_only(project.empty() ? std::vector<std::string>{} : git_watched_folders(project, kMostFolders),
                                       s.events);
             return Reply::ok();
         }}},
        {"read_file_text", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto path = a.path("path");
             // The limit is handed on as an optional, so read_file_text can tell a missing limit
             // from a limit of 0.
             return read_file_text(path, a.count("maxBytes"));
         }}},
        {"read_file_part", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto path = a.path("path");
             // Missing or null "from" reads from the start, and any word other than the two is
             // refused, so the comparison yields true for "end" alone.
             const bool from_end = a.choice("from", {"start", "end"}, "start") == "end";
             return read_file_part(path, a.count("maxBytes"), from_end);
         }}},
        {"read_file_base64", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto path = a.path("path");
             return read_file_base64(path, a.count("maxBytes"));
         }}},
        // A worker: the check of the path may wait on the disk.
        {"open_media_url", {kAnyWorker,
         [](CoreServices& s, const ArgReader& a) {
             auto path = a.path("path");
             // Opening needs both the token store and the server, whose origin goes into the call.
             // Closing, further down, needs the token store alone.
             if (s.media_tokens == nullptr || s.media_server == nullptr) return Reply::fail("media cannot be served here");
             return open_media_url(*s.media_tokens, s.media_server->origin(), path);
         }}},
        // A worker: the framework's first start on a machine scans its plugins for seconds.
        {"prepare_media", {kAnyWorker,
         [](CoreServices&, const ArgReader&) {
             // An empty string means success here; any other text is the failure message, which
             // moves into the reply.
             if (std::string failure = prepare_media_framework(); !failure.empty()) return Reply::fail(std::move(failure));
             return Reply::ok();
         }}},
        {"close_media_url", {kMain,
         [](CoreServices& s, const ArgReader& a) {
             auto token = a.text("token");
             if (s.media_tokens == nullptr) return Reply::fail("media cannot be served here");
             return close_media_url(*s.media_tokens, token);
         }}},
        {"save_canvas_state", {kOrderedWorker,
         [](CoreServices&, const ArgReader& a) {
             // Saving, loading and listing the saved states all name the ordered worker, unlike
             // the other file commands, which may run on any worker. Keep the three on the same
             // setting when changing one.
             auto project = a.path("projectPath");
             return save_canvas_state(project, a.text("state"));
         }}},
        {"load_canvas_state", {kOrderedWorker,
         [](CoreServices&, const ArgReader& a) { return load_canvas_state(a.path("projectPath")); }}},
        {"list_saved_projects", {kOrderedWorker, [](CoreServices&, const ArgReader&) { return list_saved_projects(); }}},
        {"get_log_level", {kMain,
         [](CoreServices&, const ArgReader&) { return Reply::ok(Json(verbose_logging() ? "debug" : "info")); }}},
        // ORVANE_RENDERER=dom or webgl picks the terminals' renderer; otherwise the page measures both.
        {"get_renderer", {kMain,
         [](CoreServices&, const ArgReader&) {
             const char* chosen = std::getenv("ORVANE_RENDERER");
             // getenv gives null for an unset variable, and a std::string must not be built from
             // null, so that case becomes the empty string and ends as "auto".
             const std::string renderer = chosen != nullptr ? chosen : "";
             // The match is exact, so "DOM" or any other spelling also gives "auto".
             return Reply::ok(Json(renderer == "dom" || renderer == "webgl" ? renderer : "auto"));
         }}},
        {"default_root", {kMain, [](CoreServices&, const ArgReader&) { return default_root(); }}},
        {"take_start_folder", {kMain,
         [](CoreServices& s, const ArgReader&) {
             // A null start_folder and an empty result from take() end alike, in a successful
             // reply without a value, so the page does not see an error when no folder was asked
             // for.
             const auto folder = s.start_folder ? s.start_folder->take() : std::nullopt;
             return folder ? Reply::ok(Json(*folder)) : Reply::ok();
         }}},
        {"get_codex_latest_session", {kAnyWorker, [](CoreServices&, const ArgReader&) { return get_codex_latest_session(); }}},
        {"get_codex_recent_sessions", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) { return get_codex_recent_sessions(a.count("limit")); }}},
        {"get_codex_threads_after", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto cwd = a.path("cwd");
             auto min_ts = a.timestamp("minTsMs");
             // min_ts is required and must fit a signed 64-bit integer, while the limit may be
             // left out and then arrives as nothing.
             return get_codex_threads_after(cwd, min_ts, a.count("limit"));
         }}},
        {"get_claude_latest_session", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) { return get_claude_latest_session(a.path("projectPath")); }}},
        {"get_claude_latest_session_after", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             return get_claude_latest_session_after(project, a.timestamp("minTsMs"));
         }}},
        {"get_gemini_latest_session", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) { return get_gemini_latest_session(a.path("projectPath")); }}},
        {"get_gemini_latest_session_after", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             return get_gemini_latest_session_after(project, a.timestamp("minTsMs"));
         }}},
        {"get_gemini_sessions_after", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             auto min_ts = a.timestamp("minTsMs");
             return get_gemini_sessions_after(project, min_ts, a.count("limit"));
         }}},
        {"get_claude_process_session", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             // Keeps the pid from 1 to 2147483647, so 0 and negative numbers, which POSIX calls
             // such as kill take as process groups, are refused here.
             auto pid = a.integer_in("pid", 1, std::numeric_limits<int32_t>::max());
             // The lower bound of 0 is what makes the cast below sound: a negative start time
             // would turn into a huge unsigned one. Values above the signed 64-bit maximum are
             // refused as well.
             auto start_time = a.integer_in("startTime", 0, std::numeric_limits<int64_t>::max());
             return get_claude_process_session(pid, static_cast<uint64_t>(start_time));
         }}},
        {"check_agent_conversation", {kAnyWorker,
         [](CoreServices&, const ArgReader& a) {
             auto kind = a.text("kind");
             auto project = a.path("projectPath");
             return check_agent_conversation(kind, project, a.text("sessionId"));
         }}},
        {"get_session_agent", {kAnyWorker,
         [](CoreServices& s, const ArgReader& a) { return get_session_agent(s.sessions, a.text("id")); }}},
        // Starting a shell waits for it to replace itself with the program, tens of ms on a busy
        // machine: off the main thread, a restore of many windows keeps the window drawing.
        {"create_session", {kAnyWorker,
         [](CoreServices& s, const ArgReader& a) {
             // Both are optional and are handed on as such, so a missing shell or folder reaches
             // create_session as nothing, not as an empty string.
             auto shell = a.optional_path("shell");
             auto cwd = a.optional_path("cwd");
             return create_session(s.sessions, s.events, shell, cwd);
         }}},
        {"write_session", {kMain,
         [](CoreServices& s, const ArgReader& a) {
             auto id = a.text("id");
             return write_session(s.sessions, id, a.text("data"));
         }}},
        {"resize_session", {kMain,
         [](CoreServices& s, const ArgReader& a) {
             auto id = a.text("id");
             // Each size is already limited to 0 to 65535 by the reader. Zero passes that check
             // and reaches resize_session.
             auto cols = a.cell_count("cols");
             auto rows = a.cell_count("rows");
             return resize_session(s.sessions, id, cols, rows);
         }}},
        {"close_session", {kAnyWorker, [](CoreServices& s, const ArgReader& a) { return close_session(s.sessions, a.text("id")); }}},
        {"log_frontend", {kMain, [](CoreServices&, const ArgReader& a) { return log_frontend(a.text("message")); }}},
        {"set_fn_hotkey_mode", {kMain, [](CoreServices&, const ArgReader& a) { return set_fn_hotkey_mode(a.text("mode")); }}},
    };
    return table;
}

}  // namespace

CommandThread command_thread(std::string_view name) {
    const auto& table = command_table();
    const auto it = table.find(name);
    // An unknown name gets the main thread, since dispatch_command answers it with a quick "not
    // found" reply and no work.
    return it == table.end() ? CommandThread::main : it->second.thread;
}

Reply dispatch_command(CoreServices& services, std::string_view name, const Json& args) {
    const auto& table = command_table();
    const auto it = table.find(name);
    if (it == table.end()) return Reply::fail("command " + std::string(name) + " not found");
    try {
        // The ArgReader is a temporary that only refers to name and args, so a handler must not
        // keep it, or hand it to work that goes on after the return.
        return it->second.handler(services, ArgReader(name, args));
    } catch (const BadArgument& refused) {
        return Reply::fail(refused.what());
    } catch (const std::exception& fault) {
        // A fault inside a handler must not cross the bridge or end the process.
        return Reply::fail(std::string("command ") + std::string(name) + " failed: " + fault.what());
    } catch (...) {
        // Reached by a thrown value that is not a std::exception, which has no message to pass on.
        return Reply::fail("command " + std::string(name) + " failed");
    }
}

}  // namespace orvane
