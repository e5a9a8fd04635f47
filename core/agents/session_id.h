#pragma once
#include <string_view>

namespace orvane {

// Whether `id` may name an agent's conversation in a file name or a typed command: a letter or
// digit, then up to 127 letters, digits, '.', '_' or '-', and never "..". Anything else is
// refused before a path is built from it.
bool is_safe_session_id(std::string_view id);

}  // namespace orvane
