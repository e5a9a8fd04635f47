#pragma once
#include <sys/resource.h>

#include <optional>
#include <string>

namespace orvane {

// Raises this process's soft limit on open descriptors to its hard limit: every terminal holds
// a few, and the usual soft default of 1024 would cap the number of terminals long before memory
// does. The system error text when refused.
std::optional<std::string> raise_descriptor_limit();

// The limit for a program started from here: the soft limit this process had before raising it,
// under the hard limit as it is now. Programs that use select() fail with descriptors numbered
// 1024 and up, so they must not inherit the raised one. Nothing when it was never raised.
std::optional<rlimit> descriptor_limit_for_programs();

}  // namespace orvane
