#pragma once
#include <optional>
#include <string>

namespace orvane {

// Raises this process's soft limit on open descriptors to its hard limit: every terminal holds
// a few, and the usual soft default of 1024 would cap the number of terminals long before memory
// does. The system error text when refused.
std::optional<std::string> raise_descriptor_limit();

}  // namespace orvane
