#pragma once
#include <string>
#include <string_view>

namespace orvane {

// Converts bytes to valid UTF-8: each maximal invalid subsequence becomes one U+FFFD,
// as the Unicode Standard recommends (a stray continuation byte is one such subsequence).
std::string to_utf8_lossy(std::string_view bytes);

// How many bytes at the end of `bytes` begin a well-formed character that the end cuts short
// (0 to 3): the part of a character whose other bytes are still to come.
size_t incomplete_utf8_tail(std::string_view bytes);

// `text` between double quotes, for messages that name what the user wrote.
std::string quoted(std::string_view text);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace orvane
