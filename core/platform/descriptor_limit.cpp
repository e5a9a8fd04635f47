/*
 * Raises the process's soft limit on open descriptors to its hard limit, which needs no privilege;
 * an empty result means success, otherwise it holds the system's error text.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

#include <cerrno>

#include "platform/system_error.h"

namespace orvane {

std::optional<std::string> raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) < 0) return system_error_text(errno);
    if (limit.rlim_cur == limit.rlim_max) return std::nullopt;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) < 0) return system_error_text(errno);
    return std::nullopt;
}

}  // namespace orvane
