#pragma once
#include <string>

namespace orvane {

// Why the folder at `path` cannot be listed (the system's error text, or that its name is not
// UTF-8 and so cannot be handed to the page); empty when it can.
std::string folder_open_error(const std::string& path);

}  // namespace orvane
