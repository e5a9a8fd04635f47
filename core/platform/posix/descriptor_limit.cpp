/*
 * Lifts the soft descriptor limit to the hard one and remembers the earlier value, from which the
 * limit for started programs is built.
 */
#include "platform/posix/descriptor_limit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/posix/system_error.h"

namespace orvane {
namespace {

// RLIM_INFINITY: never raised (a soft limit on descriptors is never infinite).
std::atomic<rlim_t> g_soft_before_raise{RLIM_INFINITY};

}  // namespace

std::optional<std::string> raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) < 0) return system_error_text(errno);
    // A repeated call after a successful raise normally ends here, so the raised value does not
    // overwrite the saved one.
    if (limit.rlim_cur == limit.rlim_max) return std::nullopt;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) < 0) return system_error_text(errno);
    g_soft_before_raise = before;
    return std::nullopt;
}

std::optional<rlimit> descriptor_limit_for_programs() {
    const rlim_t soft = g_soft_before_raise;
    if (soft == RLIM_INFINITY) return std::nullopt;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) < 0) return std::nullopt;
    // With 1024 saved and a hard limit since lowered to 512 this gives 512; setrlimit refuses a
    // soft limit above the hard one.
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    return limit;
}

}  // namespace orvane
