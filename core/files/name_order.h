#pragma once
#include <string>
#include <string_view>

namespace orvane {

// The Unicode lower-case form of a UTF-8 name; directory entries sort by it byte by byte.
std::string name_sort_key(std::string_view utf8_name);

// True when the name is already its own sort key (ASCII without capitals), so none is built.
bool is_own_sort_key(std::string_view utf8_name);

}  // namespace orvane
