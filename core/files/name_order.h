#pragma once
#include <string>
#include <string_view>

namespace orvane {

// The Unicode lower-case form of a UTF-8 name; directory entries sort by it byte by byte.
std::string name_sort_key(std::string_view utf8_name);

}  // namespace orvane
