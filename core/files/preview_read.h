#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// A file's bytes for a preview, or the message to reply with.
struct PreviewBytes {
    std::optional<std::string> bytes;
    std::string error;
};

// Follows links; refuses a directory ("Path is a directory") and a file larger than `limit`
// ("File too large to preview (N bytes)."); then reads the whole file, however long it is by then.
PreviewBytes read_for_preview(const std::string& path, uint64_t limit);

}  // namespace orvane
