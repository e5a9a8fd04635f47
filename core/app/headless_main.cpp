// orvane-headless: the command table without a window, one JSON object per line in and out.
//   in:  {"cmd": NAME, "args": OBJECT}
//   out: {"ok": VALUE} | {"err": MESSAGE} | {"event": NAME, "payload": VALUE}
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "app/command_table.h"
#include "app/start_request.h"
#include "files/media_tokens.h"
#include "platform/gio/path_watch.h"
#include "platform/soup/media_server.h"
#include "base/json_text.h"
#include "base/log.h"
#include "platform/posix/descriptor_limit.h"
#include "sessions/session_state.h"

namespace {

std::mutex g_out_mutex;

void write_line(const std::string& line) {
    std::lock_guard lock(g_out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class StdoutEvents : public orvane::EventSink {
public:
    std::optional<std::string> emit(std::string_view name, std::string payload_json) override {
        std::string line = R"({"event":)";
        line += orvane::Json(std::string(name)).dump();
        line += R"(,"payload":)";
        line += payload_json;
        line += '}';
        write_line(line);
        return std::nullopt;
    }
};

// Writes {"ok": VALUE} or {"err": MESSAGE}. The value is serialised where it lies, never
// copied into a wrapper object; a plain string (a Base64 preview is 33 MB) skips the
// serialiser's byte-by-byte escaping altogether.
void write_reply(const orvane::Reply& reply) {
    using orvane::Json;
    if (!reply.is_ok()) {
        write_line(Json{{"err", reply.error()}}.dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
    const Json& value = reply.value();
    if (value.is_string() && orvane::needs_no_escaping(value.get_ref<const std::string&>())) {
        const std::string& text = value.get_ref<const std::string&>();
        std::lock_guard lock(g_out_mutex);
        std::fwrite("{\"ok\":\"", 1, 7, stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fwrite("\"}\n", 1, 3, stdout);
        std::fflush(stdout);
        return;
    }
    write_line("{\"ok\":" + orvane::to_json_text(value) + "}");
}

void handle_line(orvane::CoreServices& services, const std::string& text) {
    using orvane::Json;
    const orvane::ParsedJson parsed = orvane::parse_json_message(text);
    if (!parsed.value) {
        write_line(Json{{"err", parsed.error}}.dump());
        return;
    }
    const Json& request = *parsed.value;
    if (!request.is_object()) {
        write_line(Json{{"err", "request is not a JSON object"}}.dump());
        return;
    }
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
        write_line(Json{{"err", "request has no string \"cmd\""}}.dump());
        return;
    }
    static const Json kNoArgs = Json::object();
    const auto args_it = request.find("args");
    const Json& args = args_it == request.end() ? kNoArgs : *args_it;
    write_reply(orvane::dispatch_command(services, cmd->get<std::string>(), args));
}

}  // namespace

int main(int argc, char** argv) {
    const orvane::StartRequest start = orvane::read_start_request(
        argc, argv, "orvane-headless", "Orvane's commands without a window: one JSON request per line in, replies out.");
    if (start.exit_code) return *start.exit_code;
    orvane::StartFolder start_folder(start.start_folder);
    // Each terminal holds a few descriptors; if this is refused, only fewer terminals fit.
    if (auto refused = orvane::raise_descriptor_limit()) {
        std::fprintf(stderr, "could not raise the open-file limit: %s\n", refused->c_str());
    }
    orvane::set_log_stream(stderr);
    orvane::SessionState sessions;
    StdoutEvents events;
    orvane::PathWatch folders(orvane::PathWatch::kFolders);
    orvane::PathWatch files(orvane::PathWatch::kFiles);
    orvane::PathWatch git_folders(orvane::PathWatch::kGitFolders);
    orvane::MediaTokens media_tokens;
    orvane::MediaServer media_server(media_tokens);
    orvane::CoreServices services{sessions, events, &start_folder, &folders, &files, &git_folders, &media_tokens, &media_server};
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        handle_line(services, line);
    }
    // Output threads of open sessions may still be running: leave without static teardown.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
