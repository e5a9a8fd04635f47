#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace orvane {

// True when `text` can stand between JSON quotes unchanged: printable ASCII other than
// '"' and '\\'. Large plain strings (a Base64 preview is 33 MB) then skip the serialiser's
// byte-by-byte escaping.
bool needs_no_escaping(const std::string& text);

// Compact JSON text of `value`; invalid UTF-8 is replaced, never thrown about.
std::string to_json_text(const Json& value);

// How deeply arrays and objects may nest in a message from outside. JSON values are copied,
// compared and printed recursively, so a deeper value could overflow the stack.
constexpr size_t kMaxJsonDepth = 256;

// A parsed message, or the reason it was refused.
struct ParsedJson {
    std::optional<Json> value;
    std::string error;
};

// The member `key` of a message from outside when it is a string; anything else reads as empty,
// since outside script may send any shape.
std::string string_member(const Json& message, const char* key);

// Parses a message from outside the core. Its nesting is measured on the text first, with a
// flat scan, so a value nested deeper than kMaxJsonDepth is refused before it is ever built.
ParsedJson parse_json_message(std::string_view text);

}  // namespace orvane
