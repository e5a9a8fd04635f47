#include "sessions/output_pump.h"

#include <array>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "sessions/terminal_data_payload.h"

namespace orvane {
namespace {

void report_exit(const std::string& id, int status, EventSink& events) {
    log_line("session " + id + " exited with code " + std::to_string(status));
    if (auto failure = events.emit("terminal:exit", Json{{"id", id}, {"code", status}}.dump())) {
        log_line("Failed to emit terminal exit: " + *failure);
    }
}

}  // namespace

void run_output_pump(PtyReader& reader, const std::string& id, EventSink& events) {
    std::array<char, 8192> buffer{};
    for (;;) {
        const size_t n = reader.read(buffer);
        if (n == 0) {
            // A released terminal was closed on purpose; a program that ended is told.
            if (const auto status = reader.exit_status()) report_exit(id, *status, events);
            return;
        }
        std::string text = to_utf8_lossy(std::string_view(buffer.data(), n));
        log_line("session " + id + " output " + std::to_string(n) + " bytes");
        if (auto failure = events.emit("terminal:data", terminal_data_payload(id, text))) {
            log_line("Failed to emit terminal data: " + *failure);
        }
    }
}

void start_output_thread(PtyReader reader, std::string id, EventSink& events) {
    std::thread([reader = std::move(reader), id = std::move(id), &events]() mutable {
        // An escaping exception would end the whole process; the thread just ends instead.
        try {
            run_output_pump(reader, id, events);
        } catch (...) {
        }
    }).detach();
}

}  // namespace orvane
