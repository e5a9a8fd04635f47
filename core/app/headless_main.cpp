// orvane-headless: the command table without a window, one JSON object per line in and out.
//   in:  {"cmd": NAME, "args": OBJECT}
//   out: {"ok": VALUE} | {"err": MESSAGE} | {"event": NAME, "payload": VALUE}
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "app/command_table.h"
#include "app/log.h"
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

std::string handle_line(orvane::CoreServices& services, const std::string& text) {
    using orvane::Json;
    const Json request = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object()) {
        return Json{{"err", "request is not a JSON object"}}.dump();
    }
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) {
        return Json{{"err", "request has no string \"cmd\""}}.dump();
    }
    const auto args_it = request.find("args");
    const Json args = args_it == request.end() ? Json::object() : *args_it;
    const orvane::Reply reply = orvane::dispatch_command(services, cmd->get<std::string>(), args);
    return reply.is_ok() ? Json{{"ok", reply.value()}}.dump(-1, ' ', false, Json::error_handler_t::replace)
                         : Json{{"err", reply.error()}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

int main() {
    orvane::set_log_stream(stderr);
    orvane::SessionState sessions;
    StdoutEvents events;
    orvane::CoreServices services{sessions, events};
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        write_line(handle_line(services, line));
    }
    // Output threads of open sessions may still be running: leave without static teardown.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
