#include <glib.h>

#include "base/text.h"
#include "files/file_commands.h"
#include "files/preview_read.h"

namespace orvane {
namespace {

constexpr uint64_t kTextLimit = 2000000;
constexpr uint64_t kBase64Limit = 25000000;

// Standard padded Base64 without line breaks, encoded piece by piece as the file is read,
// straight into the reply's string: no copy of the whole file is ever held.
class Base64Writer {
public:
    void add(std::string_view piece, uint64_t size_hint) {
        if (out_.empty()) out_.reserve(static_cast<size_t>(size_hint / 3 + 1) * 4 + 4);
        const size_t at = out_.size();
        out_.resize(at + (piece.size() / 3 + 1) * 4 + 4);  // GLib's stated worst case for a step
        const gsize written = g_base64_encode_step(reinterpret_cast<const guchar*>(piece.data()), piece.size(),
                                                   FALSE, out_.data() + at, &state_, &save_);
        out_.resize(at + written);
    }

    std::string finish() {
        const size_t at = out_.size();
        out_.resize(at + 4);
        out_.resize(at + g_base64_encode_close(FALSE, out_.data() + at, &state_, &save_));
        return std::move(out_);
    }

private:
    std::string out_;
    gint state_ = 0;
    gint save_ = 0;
};

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A part cut out of a file may split a character at either edge: the pieces of it are dropped,
// so that a cut alone never reads as a bad byte.
std::string_view whole_characters(std::string_view bytes, bool cut_before, bool cut_after) {
    if (cut_before) {
        size_t skip = 0;
        while (skip < 3 && skip < bytes.size() && is_continuation(bytes[skip])) ++skip;
        bytes.remove_prefix(skip);
    }
    if (cut_after) bytes.remove_suffix(incomplete_utf8_tail(bytes));
    return bytes;
}

}  // namespace

Reply read_file_part(const std::string& path, std::optional<uint64_t> max_bytes, bool from_end) {
    const uint64_t limit = max_bytes.value_or(kTextLimit);
    if (limit > kTextLimit) return Reply::fail("maxBytes may be at most " + std::to_string(kTextLimit));
    PreviewPart read = read_part_for_preview(path, limit, from_end);
    if (!read.bytes) return Reply::fail(std::move(read.error));
    const bool cut_after = read.offset + read.bytes->size() < read.size;
    const std::string_view part = whole_characters(*read.bytes, read.offset > 0, cut_after);
    const bool utf8 = is_valid_utf8(part);
    Json reply = Json::object();
    reply["text"] = utf8 ? std::string(part) : to_utf8_lossy(part);
    reply["size"] = read.size;
    reply["offset"] = read.offset;
    reply["utf8"] = utf8;
    return Reply::ok(std::move(reply));
}

Reply read_file_text(const std::string& path, std::optional<uint64_t> max_bytes) {
    PreviewBytes read = read_for_preview(path, max_bytes.value_or(kTextLimit));
    if (!read.bytes) return Reply::fail(std::move(read.error));
    if (is_valid_utf8(*read.bytes)) return Reply::ok(Json(std::move(*read.bytes)));
    return Reply::ok(Json(to_utf8_lossy(*read.bytes)));
}

Reply read_file_base64(const std::string& path, std::optional<uint64_t> max_bytes) {
    Base64Writer encoded;
    const auto error = stream_for_preview(path, max_bytes.value_or(kBase64Limit),
                                          [&](std::string_view piece, uint64_t size_hint) { encoded.add(piece, size_hint); });
    if (error) return Reply::fail(*error);
    return Reply::ok(Json(encoded.finish()));
}

}  // namespace orvane
