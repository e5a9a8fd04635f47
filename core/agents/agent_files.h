#pragma once
// Reading the agents' record files: line walks, file times and the path comparison rule, beside
// the bounded reads they all go through.
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/bounded_read.h"

namespace orvane {

// Whether the file time `a` is after `b`.
inline bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// `text` without the '/' at its end; nothing else changes (a trailing backslash stays).
std::string_view trim_trailing_slashes(std::string_view text);

// True when the path's metadata can be read, links followed.
bool has_metadata(const std::string& path);

// Calls `visit(line)` for each non-empty piece of `buffer` between line feeds, the last piece
// first, until `visit` returns true. A carriage return before a line feed stays in the piece.
template <typename Visit>
void for_each_line_newest_first(std::string_view buffer, Visit&& visit) {
    size_t end = buffer.size();
    while (end > 0) {
        const size_t feed = buffer.rfind('\n', end - 1);
        const size_t start = feed == std::string_view::npos ? 0 : feed + 1;
        if (start < end && visit(buffer.substr(start, end - start))) return;
        if (feed == std::string_view::npos) return;
        end = feed;
    }
}

// The same pieces, first to last, all of them.
template <typename Visit>
void for_each_line(std::string_view buffer, Visit&& visit) {
    size_t start = 0;
    while (start < buffer.size()) {
        size_t feed = buffer.find('\n', start);
        if (feed == std::string_view::npos) feed = buffer.size();
        if (feed > start) visit(buffer.substr(start, feed - start));
        start = feed + 1;
    }
}

}  // namespace orvane
