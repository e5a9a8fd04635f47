#pragma once
#include <dirent.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/system_error.h"

namespace orvane {

// Calls `visit(name, dir_fd)` for every entry of the directory at `path` except "." and "..",
// in the order the file system returns them; `dir_fd` is the open directory, for *at() calls.
// `visit` returns a message to stop with, or nothing to go on. The result is that message, the
// system error text when the directory cannot be opened or read, or nothing.
template <typename Visit>
std::optional<std::string> for_each_directory_entry(const std::string& path, Visit&& visit) {
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, Closer> listing(::opendir(path.c_str()));
    if (!listing) return system_error_text(errno);
    const int dir_fd = ::dirfd(listing.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) return system_error_text(errno);
            return std::nullopt;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (std::optional<std::string> stop = visit(entry->d_name, dir_fd)) return stop;
    }
}

}  // namespace orvane
