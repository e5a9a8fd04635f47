#include "files/preview_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/system_error.h"
#include "platform/unique_fd.h"

namespace orvane {
namespace {

std::string too_large(uint64_t size) { return "File too large to preview (" + std::to_string(size) + " bytes)."; }

// What the checks before any byte is read learned of the file.
struct PreviewTarget {
    uint64_t size = 0;
    // Devices, pipes and sockets have no meaningful size and may never end (/dev/zero), so the
    // limit applies to what is read of them: at most one byte more than it, to tell "too large".
    // A regular file is read to its end, even when it grew after the check.
    bool bounded = false;
    uint64_t most_to_read = UINT64_MAX;
};

// The target, or the message.
std::optional<std::string> check_previewable(const std::string& path, uint64_t limit, PreviewTarget& target) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return system_error_text(errno);
    if (S_ISDIR(st.st_mode)) return std::string("Path is a directory");
    target.size = static_cast<uint64_t>(st.st_size);
    if (target.size > limit) return too_large(target.size);
    if (!S_ISREG(st.st_mode)) {
        target.bounded = true;
        target.most_to_read = limit == UINT64_MAX ? limit : limit + 1;
    }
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
    while (total < target.most_to_read) {
        const size_t room = static_cast<size_t>(std::min<uint64_t>(kPiece, target.most_to_read - total));
        const ssize_t n = read_some(fd.get(), piece.get(), room);
        if (n < 0) return system_error_text(errno);
        if (n == 0) return std::nullopt;
        total += static_cast<uint64_t>(n);
        if (target.bounded && total > limit) return too_large(total);
        consume(std::string_view(piece.get(), static_cast<size_t>(n)), target.size);
    }
    return std::nullopt;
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
