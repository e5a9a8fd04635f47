#pragma once
#include <string>
#include <string_view>

namespace orvane {

// The project's display name: the text after the last "/" once trailing "/" are removed
// (the whole path when it has none; empty for a path of only "/"). Backslashes do not separate.
std::string project_display_name(std::string_view path);

}  // namespace orvane
