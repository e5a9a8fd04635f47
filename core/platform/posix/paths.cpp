/*
 * Reads the home folder from the environment and handles paths purely as text, without touching
 * the file system. A HOME that is not UTF-8 is passed through the escaper, so the error message
 * can show its raw bytes.
 */
#include "platform/posix/paths.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace orvane {
namespace {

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

Result<std::string> home_dir() {
    const char* home = std::getenv("HOME");
    // Only an unset variable fails here; a HOME set to nothing succeeds with an empty string.
    if (home == nullptr) return Result<std::string>::fail("environment variable not found");
    const std::string_view value(home);
    if (!is_valid_utf8(value)) {
        return Result<std::string>::fail("environment variable was not valid unicode: " + quoted_escaped(value));
    }
    return Result<std::string>::ok(std::string(value));
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string_view file_extension(std::string_view file_name) {
    const auto dot = file_name.find_last_of('.');
    // "a.tar.gz" gives "gz", and "name." gives an empty extension, just like a name without a dot.
    if (dot == std::string_view::npos || dot == 0) return {};
    return file_name.substr(dot + 1);
}

std::string quoted_escaped(std::string_view value) {
    std::string out = "\"";
    size_t i = 0;
    while (i < value.size()) {
        // Longest prefix (1 to 4 bytes) that is one valid character.
        size_t len = 0;
        // Lengths are tried upwards and the first valid one wins, so a single character is taken
        // at a time.
        for (size_t n = 1; n <= 4 && i + n <= value.size(); ++n) {
            if (is_valid_utf8(value.substr(i, n))) { len = n; break; }
        }
        // Skipping just one byte lets decoding resume at the next: a, 0xFF, b becomes "a\xFFb".
        // The unsigned cast keeps high bytes from being sign-extended.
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

}  // namespace orvane
