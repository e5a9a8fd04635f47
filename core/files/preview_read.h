#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A file's bytes for a preview, or the message to reply with.
struct PreviewBytes {
    std::optional<std::string> bytes;
    std::string error;
};

// Follows links; refuses a directory ("Path is a directory") and a file larger than `limit`
// ("File too large to preview (N bytes)."); then reads the file, at most `limit` bytes of it
// when it grew after the check. A device, pipe, socket or file that reports size 0 is read only
// up to the limit: past it, N is the limit + 1.
PreviewBytes read_for_preview(const std::string& path, uint64_t limit);

// The same checks and messages, but the content goes to `consume` piece by piece as it is
// read, with the size seen by the check as a hint. nullopt on success, else the message.
// The first or last `limit` bytes of a file, for a file too large to show whole. Refuses a
// directory like the reads above; `size` is the file's size (for a sizeless source, which is
// only ever read from its start, the count of bytes read).
struct PreviewPart {
    std::optional<std::string> bytes;
    uint64_t size = 0;
    // Where the part starts in the file.
    uint64_t offset = 0;
    std::string error;
};
PreviewPart read_part_for_preview(const std::string& path, uint64_t limit, bool from_end);

using PreviewConsumer = std::function<void(std::string_view piece, uint64_t size_hint)>;
std::optional<std::string> stream_for_preview(const std::string& path, uint64_t limit,
                                              const PreviewConsumer& consume);

}  // namespace orvane
