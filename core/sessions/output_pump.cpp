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

void emit_text(const std::string& id, const std::string& text, EventSink& events) {
    if (auto failure = events.emit_joinable("terminal:data", terminal_data_parts(id, text))) {
        log_line("Failed to emit terminal data: " + *failure);
    }
}

}  // namespace

void run_output_pump(PtyReader& reader, const std::string& id, EventSink& events) {
    std::array<char, 8192> buffer{};
    // The first bytes of a character that a read's end cut short: they go out with the rest of
    // it from the next read, not as two replacement characters.
    std::string carried;
    for (;;) {
        const size_t n = reader.read(buffer);
        if (n == 0) {
            // Output that ends inside a character shows that it was cut.
            if (!carried.empty()) emit_text(id, to_utf8_lossy(carried), events);
            // A released terminal was closed on purpose; a program that ended is told.
            if (const auto status = reader.exit_status()) report_exit(id, *status, events);
            return;
        }
        std::string_view bytes(buffer.data(), n);
        std::string joined;
        if (!carried.empty()) {
            joined = std::move(carried) + std::string(bytes);
            bytes = joined;
        }
        const size_t held = incomplete_utf8_tail(bytes);
        carried.assign(bytes.substr(bytes.size() - held));
        bytes.remove_suffix(held);
        log_line("session " + id + " output " + std::to_string(n) + " bytes");
        if (!bytes.empty()) emit_text(id, to_utf8_lossy(bytes), events);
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
