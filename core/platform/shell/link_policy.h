#pragma once
#include <string_view>

namespace orvane {

// Only these schemes are ever handed to the desktop's default handler.
bool is_openable_link(std::string_view url);

}  // namespace orvane
