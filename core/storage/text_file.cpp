#include "storage/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace orvane {
namespace {

// State files are mostly ASCII: skip it a word at a time before the full check, which then
// starts on a character boundary because everything before it was ASCII.
bool valid_utf8_fast(std::string_view bytes) {
    size_t i = 0;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    while (i + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & kHighBits) break;
        i += 8;
    }
    return is_valid_utf8(bytes.substr(i));
}

}  // namespace

TextOutcome read_utf8_file(const std::string& path) {
    // Without blocking, so that a FIFO waiting for a writer cannot hold the caller; it is then
    // refused, as is anything else that is not a regular file.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {std::nullopt, system_error_text(errno)};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return {std::nullopt, system_error_text(errno)};
    if (S_ISDIR(st.st_mode)) return {std::nullopt, system_error_text(EISDIR)};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, "not a regular file"};
    size_t capacity = 8192;
    if (st.st_size > 0) capacity = static_cast<size_t>(st.st_size) + 1;
    std::string text(capacity, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, system_error_text(errno)};
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    text.resize(filled);
    if (!valid_utf8_fast(text)) return {std::nullopt, "stream did not contain valid UTF-8"};
    return {std::move(text), {}};
}

}  // namespace orvane
