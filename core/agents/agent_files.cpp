#include "agents/agent_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/system_error.h"
#include "platform/unique_fd.h"

namespace orvane {

Result<std::string> read_file_tail(const std::string& path, uint64_t max_bytes) {
    // Without blocking: a named pipe in the file's place must not hold the call.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return Result<std::string>::fail(system_error_text(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return Result<std::string>::fail(system_error_text(errno));
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) return Result<std::string>::ok({});
    const uint64_t wanted = std::min(size, max_bytes);
    if (::lseek(fd.get(), -static_cast<off_t>(wanted), SEEK_END) < 0) {
        return Result<std::string>::fail(system_error_text(errno));
    }
    // The agent may append meanwhile: whatever is there up to the end is read. One byte of
    // spare room lets the read that finds the end need no reallocation.
    std::string bytes(static_cast<size_t>(wanted) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Result<std::string>::fail(system_error_text(errno));
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return Result<std::string>::ok(std::move(bytes));
}

std::string_view trim_trailing_slashes(std::string_view text) {
    const auto last_kept = text.find_last_not_of('/');
    return last_kept == std::string_view::npos ? std::string_view() : text.substr(0, last_kept + 1);
}

bool has_metadata(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace orvane
