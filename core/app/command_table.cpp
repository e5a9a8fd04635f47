#include "app/command_table.h"

#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "agents/agent_commands.h"
#include "app/args.h"
#include "app/log_frontend.h"
#include "files/file_commands.h"
#include "hotkey/fn_hotkey.h"
#include "sessions/session_commands.h"
#include "storage/canvas_state.h"

namespace orvane {
namespace {

using Handler = std::function<Reply(CoreServices&, const ArgReader&)>;

const std::unordered_map<std::string_view, Handler>& command_table() {
    static const std::unordered_map<std::string_view, Handler> table = {
        {"list_dir", [](CoreServices&, const ArgReader& a) { return list_dir(a.path("path")); }},
        {"read_file_text",
         [](CoreServices&, const ArgReader& a) {
             auto path = a.path("path");
             return read_file_text(path, a.count("maxBytes"));
         }},
        {"read_file_base64",
         [](CoreServices&, const ArgReader& a) {
             auto path = a.path("path");
             return read_file_base64(path, a.count("maxBytes"));
         }},
        {"save_canvas_state",
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             return save_canvas_state(project, a.text("state"));
         }},
        {"load_canvas_state",
         [](CoreServices&, const ArgReader& a) { return load_canvas_state(a.path("projectPath")); }},
        {"list_saved_projects", [](CoreServices&, const ArgReader&) { return list_saved_projects(); }},
        {"default_root", [](CoreServices&, const ArgReader&) { return default_root(); }},
        {"take_start_folder",
         [](CoreServices& s, const ArgReader&) {
             const auto folder = s.start_folder ? s.start_folder->take() : std::nullopt;
             return folder ? Reply::ok(Json(*folder)) : Reply::ok();
         }},
        {"get_codex_latest_session", [](CoreServices&, const ArgReader&) { return get_codex_latest_session(); }},
        {"get_codex_recent_sessions",
         [](CoreServices&, const ArgReader& a) { return get_codex_recent_sessions(a.count("limit")); }},
        {"get_codex_threads_after",
         [](CoreServices&, const ArgReader& a) {
             auto cwd = a.path("cwd");
             auto min_ts = a.timestamp("minTsMs");
             return get_codex_threads_after(cwd, min_ts, a.count("limit"));
         }},
        {"get_claude_latest_session",
         [](CoreServices&, const ArgReader& a) { return get_claude_latest_session(a.path("projectPath")); }},
        {"get_claude_latest_session_after",
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             return get_claude_latest_session_after(project, a.timestamp("minTsMs"));
         }},
        {"get_gemini_latest_session",
         [](CoreServices&, const ArgReader& a) { return get_gemini_latest_session(a.path("projectPath")); }},
        {"get_gemini_latest_session_after",
         [](CoreServices&, const ArgReader& a) {
             auto project = a.path("projectPath");
             return get_gemini_latest_session_after(project, a.timestamp("minTsMs"));
         }},
        {"create_session",
         [](CoreServices& s, const ArgReader& a) {
             auto shell = a.optional_path("shell");
             auto cwd = a.optional_path("cwd");
             return create_session(s.sessions, s.events, shell, cwd);
         }},
        {"write_session",
         [](CoreServices& s, const ArgReader& a) {
             auto id = a.text("id");
             return write_session(s.sessions, id, a.text("data"));
         }},
        {"resize_session",
         [](CoreServices& s, const ArgReader& a) {
             auto id = a.text("id");
             auto cols = a.cell_count("cols");
             auto rows = a.cell_count("rows");
             return resize_session(s.sessions, id, cols, rows);
         }},
        {"close_session", [](CoreServices& s, const ArgReader& a) { return close_session(s.sessions, a.text("id")); }},
        {"log_frontend", [](CoreServices&, const ArgReader& a) { return log_frontend(a.text("message")); }},
        {"set_fn_hotkey_mode", [](CoreServices&, const ArgReader& a) { return set_fn_hotkey_mode(a.text("mode")); }},
    };
    return table;
}

}  // namespace

CommandThread command_thread(std::string_view name) {
    static const std::unordered_set<std::string_view> any_worker = {
        "read_file_text",
        "read_file_base64",
        "list_dir",
        "close_session",
        "get_codex_latest_session",
        "get_codex_recent_sessions",
        "get_codex_threads_after",
        "get_claude_latest_session",
        "get_claude_latest_session_after",
        "get_gemini_latest_session",
        "get_gemini_latest_session_after",
    };
    static const std::unordered_set<std::string_view> ordered_worker = {
        "save_canvas_state",
        "load_canvas_state",
        "list_saved_projects",
    };
    if (any_worker.contains(name)) return CommandThread::any_worker;
    if (ordered_worker.contains(name)) return CommandThread::ordered_worker;
    return CommandThread::main;
}

Reply dispatch_command(CoreServices& services, std::string_view name, const Json& args) {
    const auto& table = command_table();
    const auto it = table.find(name);
    if (it == table.end()) return Reply::fail("command " + std::string(name) + " not found");
    try {
        return it->second(services, ArgReader(name, args));
    } catch (const BadArgument& refused) {
        return Reply::fail(refused.what());
    } catch (const std::exception& fault) {
        // A fault inside a handler must not cross the bridge or end the process.
        return Reply::fail(std::string("command ") + std::string(name) + " failed: " + fault.what());
    } catch (...) {
        return Reply::fail("command " + std::string(name) + " failed");
    }
}

}  // namespace orvane
