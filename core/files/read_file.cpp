#include <glib.h>

#include "app/text.h"
#include "files/file_commands.h"
#include "files/preview_read.h"

namespace orvane {
namespace {

constexpr uint64_t kTextLimit = 2000000;
constexpr uint64_t kBase64Limit = 25000000;

// Standard padded Base64 without line breaks, written straight into the reply's string.
std::string base64_encode(const std::string& bytes) {
    std::string out((bytes.size() / 3 + 1) * 4 + 4, '\0');  // GLib's stated worst case
    gint state = 0;
    gint save = 0;
    auto* dest = reinterpret_cast<gchar*>(out.data());
    gsize written = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                         FALSE, dest, &state, &save);
    written += g_base64_encode_close(FALSE, dest + written, &state, &save);
    out.resize(written);
    return out;
}

}  // namespace

Reply read_file_text(const std::string& path, std::optional<uint64_t> max_bytes) {
    PreviewBytes read = read_for_preview(path, max_bytes.value_or(kTextLimit));
    if (!read.bytes) return Reply::fail(std::move(read.error));
    if (is_valid_utf8(*read.bytes)) return Reply::ok(Json(std::move(*read.bytes)));
    return Reply::ok(Json(to_utf8_lossy(*read.bytes)));
}

Reply read_file_base64(const std::string& path, std::optional<uint64_t> max_bytes) {
    PreviewBytes read = read_for_preview(path, max_bytes.value_or(kBase64Limit));
    if (!read.bytes) return Reply::fail(std::move(read.error));
    return Reply::ok(Json(base64_encode(*read.bytes)));
}

}  // namespace orvane
