#include "storage/state_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/text.h"
#include "blake3.h"
#include "platform/system_error.h"

namespace orvane {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: 0 on success (an existing directory is fine), else the errno of the failure.
int make_directories(const std::string& path) {
    if (path.empty()) return 0;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    int err = errno;
    if (err == EEXIST && is_directory(path)) return 0;
    if (err != ENOENT) return err;
    // A parent is missing: make it first, then retry this one.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return err;
    if (const int parent_err = make_directories(path.substr(0, slash))) return parent_err;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    err = errno;
    if (err == EEXIST && is_directory(path)) return 0;
    return err;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out = dir;
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Appends the escape of one valid code point given as UTF-8 bytes.
void append_escaped_char(std::string& out, std::string_view ch) {
    const auto c = static_cast<unsigned char>(ch[0]);
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\0': out += "\\0"; return;
        default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", c);
        out += buf;
        return;
    }
    out.append(ch);
}

}  // namespace

std::string quoted_escaped(std::string_view value) {
    std::string out = "\"";
    size_t i = 0;
    while (i < value.size()) {
        // Longest prefix (1 to 4 bytes) that is one valid character.
        size_t len = 0;
        for (size_t n = 1; n <= 4 && i + n <= value.size(); ++n) {
            if (is_valid_utf8(value.substr(i, n))) { len = n; break; }
        }
        if (len == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(value[i]));
            out += buf;
            ++i;
        } else {
            append_escaped_char(out, value.substr(i, len));
            i += len;
        }
    }
    out += '"';
    return out;
}

PathOutcome home_directory() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return {std::nullopt, "environment variable not found"};
    const std::string_view value(home);
    if (!is_valid_utf8(value)) {
        return {std::nullopt, "environment variable was not valid unicode: " + quoted_escaped(value)};
    }
    return {std::string(value), {}};
}

PathOutcome ensure_state_directory() {
    PathOutcome home = home_directory();
    if (!home.path) return home;
    std::string dir = join(join(*home.path, ".pinloom"), "state");
    if (const int err = make_directories(dir)) return {std::nullopt, system_error_text(err)};
    return {std::move(dir), {}};
}

std::string blake3_hex(std::string_view bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * BLAKE3_OUT_LEN);
    for (const uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

PathOutcome state_file_path(std::string_view project_path) {
    PathOutcome dir = ensure_state_directory();
    if (!dir.path) return dir;
    return {join(*dir.path, blake3_hex(project_path) + ".json"), {}};
}

}  // namespace orvane
