// The lossy UTF-8 converter against a plain decoder written from the rules: every input, and
// every split of it into two reads (each read converted by itself, as the output loop does),
// gives the same text; the validity check agrees with the decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace {

// Length of the longest prefix of `s` at `i` that starts a well-formed sequence (the maximal
// subpart), and whether it is the whole sequence. Written per code point range, the way the
// Unicode table of well-formed byte sequences lists them.
struct Prefix {
    size_t length;
    bool complete;
};

bool in(uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; }

Prefix well_formed_prefix(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
    const uint8_t b0 = byte(0);
    // Allowed ranges of the following bytes, per lead byte.
    struct Row {
        uint8_t lead_lo, lead_hi;
        int trailing;
        uint8_t second_lo, second_hi;
    };
    static constexpr Row kRows[] = {
        {0x00, 0x7F, 0, 0, 0},       {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF},
        {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF},
        {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
    };
    for (const Row& row : kRows) {
        if (!in(b0, row.lead_lo, row.lead_hi)) continue;
        size_t length = 1;
        for (int k = 1; k <= row.trailing; ++k) {
            if (i + k >= s.size()) return {length, false};
            const bool ok = k == 1 ? in(byte(k), row.second_lo, row.second_hi) : in(byte(k), 0x80, 0xBF);
            if (!ok) return {length, false};
            ++length;
        }
        return {length, true};
    }
    return {1, false};
}

std::string reference_lossy(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const Prefix p = well_formed_prefix(s, i);
        if (p.complete) out.append(s.substr(i, p.length));
        else out.append("\xEF\xBF\xBD");
        i += p.length;
    }
    return out;
}

bool reference_valid(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const Prefix p = well_formed_prefix(s, i);
        if (!p.complete) return false;
        i += p.length;
    }
    return true;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// The first two bytes choose where the rest is cut in two; short inputs are cut everywhere.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string whole = orvane::to_utf8_lossy(bytes);
    check(whole == reference_lossy(bytes));
    check(orvane::is_valid_utf8(bytes) == reference_valid(bytes));
    check(orvane::is_valid_utf8(whole));
    if (reference_valid(bytes)) check(whole == bytes);

    const auto check_cut = [&](size_t cut) {
        const std::string_view first = bytes.substr(0, cut);
        const std::string_view second = bytes.substr(cut);
        check(orvane::to_utf8_lossy(first) + orvane::to_utf8_lossy(second) ==
              reference_lossy(first) + reference_lossy(second));
    };
    if (bytes.size() <= 64) {
        for (size_t cut = 0; cut <= bytes.size(); ++cut) check_cut(cut);
    } else {
        check_cut((static_cast<size_t>(data[0]) << 8 | data[1]) % (bytes.size() + 1));
    }
    return 0;
}
