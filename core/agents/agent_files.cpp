/*
 * Cuts trailing slashes off paths so that they can be compared, and asks stat whether a path can
 * be reached.
 */
#include "agents/agent_files.h"

#include <sys/stat.h>

namespace orvane {

std::string_view trim_trailing_slashes(std::string_view text) {
    const auto last_kept = text.find_last_not_of('/');
    // "/a/b//" gives "/a/b"; "/" alone gives an empty view, the same as empty text.
    return last_kept == std::string_view::npos ? std::string_view() : text.substr(0, last_kept + 1);
}

bool has_metadata(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace orvane
