#pragma once
#include <optional>
#include <string>

namespace orvane {

// A file's whole content, or the message to reply with.
struct TextOutcome {
    std::optional<std::string> text;
    std::string error;
};

// Reads the whole file (following links) and requires it to be UTF-8: a read failure gives
// the system error text, other bytes give "stream did not contain valid UTF-8". A folder gives
// the system's "Is a directory" text; a FIFO, device or socket "not a regular file", unread.
TextOutcome read_utf8_file(const std::string& path);

}  // namespace orvane
