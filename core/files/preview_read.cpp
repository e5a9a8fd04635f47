#include "files/preview_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.h"

namespace orvane {

PreviewBytes read_for_preview(const std::string& path, uint64_t limit) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {std::nullopt, system_error_text(errno)};
    if (S_ISDIR(st.st_mode)) return {std::nullopt, "Path is a directory"};
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > limit) return {std::nullopt, "File too large to preview (" + std::to_string(size) + " bytes)."};

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, system_error_text(errno)};
    // One byte of room beyond the size seen, so a file that did not grow ends in one pass.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return {std::nullopt, system_error_text(err)};
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(filled);
    return {std::move(bytes), {}};
}

}  // namespace orvane
