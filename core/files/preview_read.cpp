#include "files/preview_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

std::string too_large(uint64_t size) { return "File too large to preview (" + std::to_string(size) + " bytes)."; }

// What the checks before any byte is read learned of the file.
struct PreviewTarget {
    uint64_t size = 0;
    // Devices, pipes, sockets and files that report size 0 (/proc/self/pagemap) have no size to
    // go by and may never end (/dev/zero): they are read until more than the limit has come,
    // which is "too large", reported as the limit + 1 bytes.
    bool sizeless = false;
};

// The target, or the message.
std::optional<std::string> check_previewable(const std::string& path, uint64_t limit, PreviewTarget& target) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return system_error_text(errno);
    if (S_ISDIR(st.st_mode)) return std::string("Path is a directory");
    target.size = static_cast<uint64_t>(st.st_size);
    if (target.size > limit) return too_large(target.size);
    target.sizeless = !S_ISREG(st.st_mode) || target.size == 0;
    return std::nullopt;
}

// Opened without blocking, so a pipe whose writer is silent gives what it holds now instead of
// hanging the caller.
int open_for_preview(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

// read(2) that retries interrupted calls and ends where a non-blocking source has nothing more
// yet; -1 with errno set on failure.
ssize_t read_some(int fd, char* into, size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return n;
    }
}

}  // namespace

std::optional<std::string> stream_for_preview(const std::string& path, uint64_t limit,
                                              const PreviewConsumer& consume) {
    PreviewTarget target;
    if (auto error = check_previewable(path, limit, target)) return error;
    const UniqueFd fd(open_for_preview(path));
    if (fd.get() < 0) return system_error_text(errno);
    // Small enough to stay in cache between the read and its consumer.
    constexpr size_t kPiece = 3 * 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    uint64_t total = 0;
    // A file with a size is read up to the limit: one that grew a little after the check still
    // comes back whole, and one that keeps growing cannot hold the read forever.
    while (target.sizeless || total < limit) {
        // A sizeless source is asked for whole pieces: some take reads only in multiples of
        // their record size (/proc/self/pagemap: 8 bytes). Nothing past the limit is passed on.
        const size_t room = target.sizeless ? kPiece : static_cast<size_t>(std::min<uint64_t>(kPiece, limit - total));
        const ssize_t n = read_some(fd.get(), piece.get(), room);
        if (n < 0) return system_error_text(errno);
        if (n == 0) return std::nullopt;
        total += static_cast<uint64_t>(n);
        if (target.sizeless && total > limit) return too_large(limit + 1);
        consume(std::string_view(piece.get(), static_cast<size_t>(n)), target.size);
    }
    return std::nullopt;
}

PreviewPart read_part_for_preview(const std::string& path, uint64_t limit, bool from_end) {
    PreviewPart part;
    PreviewTarget target;
    // No size refusal here: the whole point is to read a part of a file of any size.
    if (auto error = check_previewable(path, UINT64_MAX, target)) return {std::nullopt, 0, 0, std::move(*error)};
    const UniqueFd fd(open_for_preview(path));
    if (fd.get() < 0) return {std::nullopt, 0, 0, system_error_text(errno)};
    if (from_end && !target.sizeless && target.size > limit) {
        part.offset = target.size - limit;
        if (::lseek(fd.get(), static_cast<off_t>(part.offset), SEEK_SET) < 0) return {std::nullopt, 0, 0, system_error_text(errno)};
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(target.sizeless ? limit : std::min<uint64_t>(limit, target.size - part.offset)));
    size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t n = read_some(fd.get(), bytes.data() + total, bytes.size() - total);
        if (n < 0) return {std::nullopt, 0, 0, system_error_text(errno)};
        if (n == 0) break;  // the file shrank after the check, or a source has nothing more yet
        total += static_cast<size_t>(n);
    }
    bytes.resize(total);
    part.size = target.sizeless ? total : target.size;
    part.bytes = std::move(bytes);
    return part;
}

PreviewBytes read_for_preview(const std::string& path, uint64_t limit) {
    std::string bytes;
    auto error = stream_for_preview(path, limit, [&](std::string_view piece, uint64_t size_hint) {
        if (bytes.empty()) bytes.reserve(static_cast<size_t>(size_hint));
        bytes.append(piece);
    });
    if (error) return {std::nullopt, std::move(*error)};
    return {std::move(bytes), {}};
}

}  // namespace orvane
