#pragma once
// Reading the agents' record files: bounded reads, line walks, file times and the path
// comparison rule.
#include <fcntl.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/result.h"

namespace orvane {

// Which bytes of a record file to read, never more than a cap: the agents' files grow without
// end, and a link to a device such as /dev/zero never ends at all.
enum class RecordPart {
    whole,  // all of it; a file longer than the cap fails
    head,   // the first `cap` bytes
    tail,   // the last `cap` bytes
};

// The part of the regular file `path` (relative to the folder `dir_fd` unless absolute; AT_FDCWD
// for the working folder), the file's size at opening telling where its end is. Opened without
// blocking, so a named pipe cannot hold the call; anything but a regular file is refused before a
// byte is read ("Is a directory (os error 21)" for a folder, else "Not a regular file: ..."). Else
// the system error text.
Result<std::string> read_record_file(const std::string& path, RecordPart part, uint64_t cap, int dir_fd = AT_FDCWD);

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
