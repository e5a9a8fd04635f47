#include "files/preview_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/system_error.h"
#include "platform/unique_fd.h"

namespace orvane {
namespace {

// The checks before any byte is read; the file's size, or the message.
std::optional<std::string> check_previewable(const std::string& path, uint64_t limit, uint64_t& size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return system_error_text(errno);
    if (S_ISDIR(st.st_mode)) return std::string("Path is a directory");
    size = static_cast<uint64_t>(st.st_size);
    if (size > limit) return "File too large to preview (" + std::to_string(size) + " bytes).";
    return std::nullopt;
}

// read(2) that retries interrupted calls; -1 with errno set on failure.
ssize_t read_some(int fd, char* into, size_t room) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

PreviewBytes read_for_preview(const std::string& path, uint64_t limit) {
    uint64_t size = 0;
    if (auto error = check_previewable(path, limit, size)) return {std::nullopt, std::move(*error)};
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {std::nullopt, system_error_text(errno)};
    // One byte of room beyond the size seen, so a file that did not grow ends in one pass.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = read_some(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) return {std::nullopt, system_error_text(errno)};
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return {std::move(bytes), {}};
}

std::optional<std::string> stream_for_preview(const std::string& path, uint64_t limit,
                                              const PreviewConsumer& consume) {
    uint64_t size = 0;
    if (auto error = check_previewable(path, limit, size)) return error;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return system_error_text(errno);
    // Small enough to stay in cache between the read and its consumer.
    constexpr size_t kPiece = 3 * 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    for (;;) {
        const ssize_t n = read_some(fd.get(), piece.get(), kPiece);
        if (n < 0) return system_error_text(errno);
        if (n == 0) return std::nullopt;
        consume(std::string_view(piece.get(), static_cast<size_t>(n)), size);
    }
}

}  // namespace orvane
