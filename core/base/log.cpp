/*
 * Writes log lines to one switchable stream, standard output until another is set. The mutex keeps
 * the text, line break and flush of one call together, and the stream pointer is atomic so that it
 * can be swapped while other threads log.
 */
#include "base/log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvane {
namespace {
std::atomic<std::FILE*> g_stream{nullptr};
std::mutex g_mutex;
}  // namespace

void set_log_stream(std::FILE* stream) { g_stream.store(stream); }

void log_line(std::string_view line) {
    std::FILE* out = g_stream.load();
    if (out == nullptr) out = stdout;
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

bool verbose_logging() {
    const char* level = std::getenv("ORVANE_LOG");
    // The match is exact: "Debug" or an empty value leaves verbose logging off.
    return level != nullptr && std::strcmp(level, "debug") == 0;
}

}  // namespace orvane
