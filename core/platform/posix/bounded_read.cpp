#include "platform/posix/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

std::string too_large(uint64_t cap) { return "File larger than " + std::to_string(cap) + " bytes"; }

std::string not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return system_error_text(EISDIR);
    const char* kind = S_ISFIFO(mode) ? "a named pipe" : S_ISSOCK(mode) ? "a socket" : "a device";
    return std::string("Not a regular file: ") + kind;
}

}  // namespace

Result<std::string> read_record_file(const std::string& path, RecordPart part, uint64_t cap, int dir_fd) {
    using R = Result<std::string>;
    const UniqueFd fd(::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return R::fail(system_error_text(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return R::fail(system_error_text(errno));
    if (!S_ISREG(st.st_mode)) return R::fail(not_regular(st.st_mode));
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (part == RecordPart::whole && size > cap) return R::fail(too_large(cap));
    const uint64_t wanted = std::min(size, cap);
    const uint64_t offset = part == RecordPart::tail ? size - wanted : 0;
    // The agent may append meanwhile: what came since the size was taken is read too, up to the
    // cap; for the whole file one byte past it, which tells a file that grew too long.
    const uint64_t room = part == RecordPart::whole ? cap + 1 : cap;
    // One byte of spare room lets the read that finds the end need no reallocation.
    std::string bytes(static_cast<size_t>(std::min(room, wanted + 1)), '\0');
    size_t filled = 0;
    while (filled < room) {
        if (filled == bytes.size()) bytes.resize(static_cast<size_t>(std::min<uint64_t>(room, filled + 65536)));
        const ssize_t n = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled,
                                  static_cast<off_t>(offset + filled));
        if (n < 0) {
            if (errno == EINTR) continue;
            return R::fail(system_error_text(errno));
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled > cap) return R::fail(too_large(cap));
    bytes.resize(filled);
    return R::ok(std::move(bytes));
}

}  // namespace orvane
