#pragma once
#include <string>

#include "app/json.h"

namespace orvane {

// True when `text` can stand between JSON quotes unchanged: printable ASCII other than
// '"' and '\\'. Large plain strings (a Base64 preview is 33 MB) then skip the serialiser's
// byte-by-byte escaping.
bool needs_no_escaping(const std::string& text);

// Compact JSON text of `value`; invalid UTF-8 is replaced, never thrown about.
std::string to_json_text(const Json& value);

}  // namespace orvane
