/*
 * Draws random bytes from the kernel and spells them as lower-case hex, either as a UUID or as a
 * plain string. Both functions return an error text instead of a partial result.
 */
#include "platform/posix/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/posix/system_error.h"

namespace orvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Fills `into` from the system's random source; the error number when it fails.
int fill_random(uint8_t* into, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        // May deliver fewer bytes than asked, so the loop continues after those already filled.
        const ssize_t n = getrandom(into + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        filled += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

UuidResult random_uuid_v4() {
    uint8_t bytes[16];
    if (const int error = fill_random(bytes, sizeof bytes)) return {std::nullopt, system_error_text(error)};
    // A byte of 0xFF becomes 0x4F here and 0xBF below; the other bits stay random.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes precede bytes 4, 6, 8 and 10: 32 digits and 4 dashes give the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return {std::move(out), {}};
}

RandomHex random_hex(size_t bytes) {
    // Zero bytes skip the fill loop and yield an empty string, not an error.
    std::vector<uint8_t> raw(bytes);
    if (const int error = fill_random(raw.data(), raw.size())) return {std::nullopt, system_error_text(error)};
    std::string out;
    out.reserve(bytes * 2);
    for (const uint8_t byte : raw) {
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return {std::move(out), {}};
}

}  // namespace orvane
