/*
 * Builds the JSON text that carries one chunk of terminal output. Both public payload forms come
 * from terminal_data_parts, which escapes the id into the head and the output into the text. The
 * escaper copies whole unescaped runs, testing eight bytes at a time and turning to a per-byte
 * table near a byte that needs escaping.
 */
#include "sessions/terminal_data_payload.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace orvane {
namespace {

// Escape text per byte; empty for bytes copied as they are.
constexpr std::array<std::string_view, 256> make_escapes() {
    std::array<std::string_view, 256> table{};
    constexpr std::string_view kControls[32] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    for (int i = 0; i < 32; ++i) table[i] = kControls[i];
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    return table;
}
constexpr auto kEscapes = make_escapes();

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// True when some byte of `word` is a control character, a quote or a backslash. Eight bytes are
// checked at once: almost all terminal output needs no escaping.
bool needs_escape(uint64_t word) {
    // Subtracting 1 sets a zero byte's top bit, and `~v` discards bytes that had it set already. A
    // borrow can mark a neighbour wrongly, but only when a real zero byte exists, so the yes-or-no
    // answer holds.
    const auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHighBits) != 0; };
    // The same test for bytes below 0x20: 0x1B - 0x20 wraps to 0xFB and is caught, while UTF-8
    // bytes such as 0xC3 are masked out.
    const bool control = ((word - kOnes * 0x20) & ~word & kHighBits) != 0;
    return control || has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\'));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    append_json_string_content(out, text);
    out.push_back('"');
}

void append_json_string_content(std::string& out, std::string_view text) {
    size_t run_start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!needs_escape(word)) {
                i += 8;
                continue;
            }
        }
        const std::string_view escape = kEscapes[static_cast<uint8_t>(text[i])];
        if (!escape.empty()) {
            // Flushes the pending run before the escape. For ab"c, the quote at i = 2 appends ab,
            // then \", and the run restarts at 3; c follows after the loop.
            out.append(text.data() + run_start, i - run_start);
            out.append(escape);
            run_start = i + 1;
        }
        ++i;
    }
    out.append(text.data() + run_start, text.size() - run_start);
}

JoinablePayload terminal_data_parts(std::string_view id, std::string_view data) {
    JoinablePayload parts{R"({"id":)", "", R"("})"};
    append_json_string(parts.head, id);
    parts.head.append(R"(,"data":")");
    // Room for a few escapes without growing.
    parts.text.reserve(data.size() + data.size() / 8 + 16);
    // The head already ends with the opening quote and the tail starts with the closing one, so
    // only the bare content goes here.
    append_json_string_content(parts.text, data);
    return parts;
}

std::string terminal_data_payload(std::string_view id, std::string_view data) {
    return terminal_data_parts(id, data).joined();
}

}  // namespace orvane
