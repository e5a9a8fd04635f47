/*
 * Finds out whether a folder can be listed by actually opening it, then closing it again.
 */
#include "files/folder_check.h"

#include <dirent.h>

#include <cerrno>

#include "base/text.h"
#include "platform/posix/system_error.h"

namespace orvane {

std::string folder_open_error(const std::string& path) {
    // Tested first, so such a name is refused even when the folder exists.
    if (!is_valid_utf8(path)) return "the name is not valid UTF-8";
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return system_error_text(errno);
    ::closedir(dir);
    return {};
}

}  // namespace orvane
