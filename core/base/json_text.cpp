/*
 * Reads and writes the JSON text of messages. Going out, a string with nothing to escape is copied
 * between quotes and everything else goes through the serialiser. Coming in, the nesting is
 * measured before the parser builds a value, and a refusal comes back as an error text instead of
 * an exception.
 */
#include "base/json_text.h"

#include <algorithm>

namespace orvane {

bool needs_no_escaping(const std::string& text) {
    // Checked in blocks without early exits so that the compiler can vectorise it.
    constexpr size_t kBlock = 4096;
    // A bad byte ends the scan after its own block: one at offset 5000 is found in the second
    // block, 4096 to 8191. Empty text passes without entering the loop.
    for (size_t start = 0; start < text.size(); start += kBlock) {
        const size_t end = std::min(text.size(), start + kBlock);
        bool bad = false;
        for (size_t i = start; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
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

namespace {

// The deepest nesting of brackets and braces outside strings, counted no further than `cap`.
// Invalid JSON may miscount; the parser refuses it afterwards anyway.
size_t nesting_depth(std::string_view text, size_t cap) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The character after a backslash is consumed unseen, so an escaped quote does not end
            // the string, while a quote after two backslashes does.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // For [[1],[2]] the depth goes 1, 2, 1, 2, 1, 0 and deepest ends at 2.
            deepest = std::max(deepest, ++depth);
            // Stopping at cap + 1 is enough for the caller, which only asks whether the cap was
            // exceeded.
            if (deepest > cap) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

ParsedJson parse_json_message(std::string_view text) {
    if (nesting_depth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        return {std::nullopt, "message nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error yields a discarded value, which must be caught here
    // before it is used.
    if (value.is_discarded()) return {std::nullopt, "message is not valid JSON"};
    return {std::move(value), {}};
}

std::string string_member(const Json& message, const char* key) {
    if (!message.is_object()) return {};
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace orvane
