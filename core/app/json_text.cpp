/*
 * Turns a JSON value into compact text, with a shortcut for strings: the text is scanned first
 * and, when nothing in it needs escaping, copied between quotes instead of going through the
 * serialiser.
 */
#include "app/json_text.h"

#include <algorithm>

namespace orvane {

bool needs_no_escaping(const std::string& text) {
    // Checked in blocks without early exits so that the compiler can vectorise it.
    constexpr size_t kBlock = 4096;
    for (size_t start = 0; start < text.size(); start += kBlock) {
        const size_t end = std::min(text.size(), start + kBlock);
        bool bad = false;
        for (size_t i = start; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // The non-short-circuit | keeps the loop body free of branches. DEL (0x7F) and the
            // bytes of multi-byte characters count as bad too, so such text takes the serialiser's
            // path.
            bad |= (c < 0x20) | (c > 0x7E) | (c == '"') | (c == '\\');
        }
        if (bad) return false;
    }
    return true;
}

std::string to_json_text(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (needs_no_escaping(text)) {
            std::string out;
            out.reserve(text.size() + 2);
            out += '"';
            out += text;
            out += '"';
            return out;
        }
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace orvane
