#include "sessions/output_pump.h"

#include <array>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "sessions/terminal_data_payload.h"

namespace orvane {

void run_output_pump(PtyReader& reader, const std::string& id, EventSink& events) {
    std::array<char, 8192> buffer{};
    for (;;) {
        const size_t n = reader.read(buffer);
        if (n == 0) return;  // end of output, a read error or a released terminal: nothing to say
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
