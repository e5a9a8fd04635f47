/*
 * Replies with a starting folder: HOME when it is set and valid UTF-8, otherwise the working
 * directory, with any invalid bytes replaced.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/text.h"
#include "files/file_commands.h"
#include "platform/posix/system_error.h"

namespace orvane {

Reply default_root() {
    // The user's profile folder on this system is HOME.
    if (const char* home = std::getenv("HOME"); home != nullptr && is_valid_utf8(home)) {
        return Reply::ok(Json(std::string(home)));
    }
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    // errno is read straight after the failed getcwd, before another call can overwrite it.
    if (!cwd) return Reply::fail(system_error_text(errno));
    return Reply::ok(Json(to_utf8_lossy(cwd.get())));
}

}  // namespace orvane
