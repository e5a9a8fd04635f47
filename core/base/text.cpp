/*
 * Checks and repairs UTF-8 around one shared step, sequence_length: the sign of its result says
 * whether the bytes at an index are well formed, and its size says how far to move on. Repair,
 * validation and the search for a cut-off tail differ in what they do with a negative result.
 */
#include "base/text.h"

#include <cstdint>

namespace orvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or the length of the maximal
// invalid subpart (at least 1) negated.
int sequence_length(std::string_view s, size_t i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) return 1;
    int need;
    // Narrowed below for four lead bytes: after E0 and F0 to refuse overlong forms, after ED to
    // refuse surrogates, after F4 to refuse values above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 == 0xE0) {
        need = 2; lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        need = 2;
    } else if (b0 == 0xED) {
        need = 2; hi = 0x9F;
    } else if (b0 == 0xF0) {
        need = 3; lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        need = 3;
    } else if (b0 == 0xF4) {
        need = 3; hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF cannot start a character.
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < need; ++k) {
        const size_t at = i + 1 + k;
        if (at >= s.size()) return -taken;
        const auto b = static_cast<uint8_t>(s[at]);
        const uint8_t min = k == 0 ? lo : 0x80;
        const uint8_t max = k == 0 ? hi : 0xBF;
        // The offending byte is not counted, since it may start a character itself: E2 82 41 gives
        // -2 and leaves 41 for the next call.
        if (b < min || b > max) return -taken;
        ++taken;
    }
    return taken;
}

}  // namespace

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    size_t clean_start = 0;
    while (i < bytes.size()) {
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int n = sequence_length(bytes, i);
        if (n > 0) {
            i += static_cast<size_t>(n);
            continue;
        }
        // Valid stretches are copied whole, not byte by byte. For 61 FF 62 this appends 61 and the
        // replacement, and the last append after the loop adds 62.
        out.append(bytes.substr(clean_start, i - clean_start));
        out.append(kReplacement);
        i += static_cast<size_t>(-n);
        clean_start = i;
    }
    out.append(bytes.substr(clean_start));
    return out;
}

size_t incomplete_utf8_tail(std::string_view bytes) {
    // A character has at most four bytes, so an incomplete one can start no earlier than three
    // bytes from the end.
    const size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (size_t i = from; i < bytes.size(); ++i) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        if (lead < 0xC2 || lead > 0xF4) continue;
        // Cut short by the end: every byte from the lead on is valid, and there are too few.
        const int n = sequence_length(bytes, i);
        // E2 82 at the end gives -2, which reaches the end, so 2 is returned. E2 41 gives -1,
        // which stops short of it, so those bytes are broken rather than unfinished.
        if (n < 0 && i + static_cast<size_t>(-n) == bytes.size()) return bytes.size() - i;
    }
    return 0;
}

bool is_valid_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const int n = sequence_length(bytes, i);
        if (n <= 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace orvane
