#include "storage/state_fields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "base/json.h"

namespace orvane {
namespace {

// Whether the JSON number `raw` is beyond the largest double. from_chars reads it the same under
// every locale, where strtod would stop at a "." that LC_NUMERIC does not take for the decimal
// point. It also calls numbers too close to zero out of range, which a double holds as 0: of
// those, only the ones whose first digit stands at or above the units are too large.
bool beyond_largest_double(std::string_view raw) {
    double value;
    if (std::from_chars(raw.data(), raw.data() + raw.size(), value).ec != std::errc::result_out_of_range) return false;
    if (raw.front() == '-') raw.remove_prefix(1);
    const size_t e = raw.find_first_of("eE");
    const std::string_view mantissa = raw.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;  // zero
    // The power of ten of the first digit; out of range it is hundreds away from 0, so a bound on
    // the exponent that no text can reach changes nothing.
    int64_t order = first < point ? static_cast<int64_t>(point - first) - 1 : -static_cast<int64_t>(first - point);
    if (e != std::string_view::npos) {
        int64_t exponent = 0;
        for (const char c : raw.substr(e + 1)) {
            if (c >= '0' && c <= '9') exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 50);
        }
        order += raw[e + 1] == '-' ? -exponent : exponent;
    }
    return order >= 0;
}

// One pass over the text; every method consumes a token and returns false on malformed JSON.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<StateFields> document() {
        StateFields fields;
        skip_space();
        if (p_ < end_ && *p_ == '{') {
            if (!top_object(fields)) return std::nullopt;
        } else if (!any_value()) {
            return std::nullopt;
        }
        skip_space();
        if (p_ != end_) return std::nullopt;
        return fields;
    }

private:
    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool expect(char c) {
        skip_space();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hex_value(p_[i]);
            if (v < 0) return false;
            out = out * 16 + static_cast<unsigned>(v);
        }
        p_ += 4;
        return true;
    }

    // Skips eight bytes at a time while none of them is '"', '\\' or a control character:
    // string contents are most of a state document.
    void skip_plain_string_bytes() {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        while (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            const uint64_t quote = w ^ (kOnes * '"');
            const uint64_t backslash = w ^ (kOnes * '\\');
            const uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                     ((w - kOnes * 0x20) & ~w);
            if (special & kHigh) return;
            p_ += 8;
        }
    }

    // A string token starting at the opening quote; `raw` is the token with its quotes and
    // `escaped` tells whether it holds escapes. The bytes were already checked to be UTF-8.
    bool string_token(std::string_view& raw, bool& escaped) {
        const char* start = p_;
        ++p_;
        escaped = false;
        for (;;) {
            skip_plain_string_bytes();
            while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
            if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
            if (*p_ == '"') break;
            escaped = true;
            ++p_;
            if (p_ == end_) return false;
            const char e = *p_++;
            if (e == 'u') {
                unsigned unit;
                if (!hex4(unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // lone trailing surrogate
                if (unit >= 0xD800 && unit <= 0xDBFF) {               // must be followed by its pair
                    unsigned low;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                }
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                       e != 't') {
                return false;
            }
        }
        ++p_;
        raw = std::string_view(start, static_cast<size_t>(p_ - start));
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    bool number_token(std::string_view& raw, bool& integral) {
        const char* start = p_;
        integral = true;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        bool exponent = false;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            exponent = true;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        raw = std::string_view(start, static_cast<size_t>(p_ - start));
        // A number too large for a double is refused; only exponents or very long digit runs
        // can get there, so the costly conversion runs for those alone.
        if (exponent || raw.size() > 300) {
            if (beyond_largest_double(raw)) return false;
        }
        return true;
    }

    bool word(std::string_view w) {
        if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool scalar() {
        switch (*p_) {
            case '"': {
                std::string_view raw;
                bool escaped;
                return string_token(raw, escaped);
            }
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: {
                std::string_view raw;
                bool integral;
                return number_token(raw, integral);
            }
        }
    }

    // `"key" :` inside an object.
    bool member_key(std::string_view* raw = nullptr, bool* escaped = nullptr) {
        skip_space();
        if (p_ == end_ || *p_ != '"') return false;
        std::string_view key;
        bool key_escaped;
        if (!string_token(key, key_escaped)) return false;
        if (raw) *raw = key;
        if (escaped) *escaped = key_escaped;
        return expect(':');
    }

    // Any value, nested to any depth, without recursion.
    bool any_value() {
        std::string open;  // the kinds of the containers we are inside
        for (;;) {
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == '{' || *p_ == '[') {
                const char kind = *p_++;
                skip_space();
                if (p_ < end_ && *p_ == (kind == '{' ? '}' : ']')) {
                    ++p_;
                } else {
                    open.push_back(kind);
                    if (kind == '{' && !member_key()) return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value ended: close containers until one continues with another element.
            for (;;) {
                if (open.empty()) return true;
                skip_space();
                if (p_ == end_) return false;
                const char kind = open.back();
                if (*p_ == ',') {
                    ++p_;
                    if (kind == '{' && !member_key()) return false;
                    break;
                }
                if (*p_ != (kind == '{' ? '}' : ']')) return false;
                ++p_;
                open.pop_back();
            }
        }
    }

    static std::string decode_string(std::string_view raw, bool escaped) {
        if (!escaped) return std::string(raw.substr(1, raw.size() - 2));
        // The scan already accepted the token, so this parse cannot fail.
        const Json value = Json::parse(raw, nullptr, /*allow_exceptions=*/false);
        return value.is_string() ? value.get<std::string>() : std::string();
    }

    void take_member(std::string_view key, StateFields& fields) {
        if (key == "projectPath") {
            fields.project_path.reset();
            if (*p_ == '"') {
                std::string_view raw;
                bool escaped;
                const char* start = p_;
                if (string_token(raw, escaped)) fields.project_path = decode_string(raw, escaped);
                else p_ = start;  // let any_value report the fault
            }
        } else if (key == "lastUsed") {
            fields.last_used.reset();
            if (*p_ == '-' || is_digit(*p_)) {
                std::string_view raw;
                bool integral;
                const char* start = p_;
                if (number_token(raw, integral)) {
                    int64_t n;
                    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
                    if (integral && ec == std::errc() && end == raw.data() + raw.size()) fields.last_used = n;
                } else {
                    p_ = start;
                }
            }
        }
    }

    bool top_object(StateFields& fields) {
        ++p_;
        skip_space();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            std::string_view raw;
            bool escaped;
            if (!member_key(&raw, &escaped)) return false;
            skip_space();
            if (p_ == end_) return false;
            const char* before = p_;
            take_member(decode_string(raw, escaped), fields);
            if (p_ == before && !any_value()) return false;
            skip_space();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
        }
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<StateFields> read_state_fields(std::string_view text) {
    return Scanner(text).document();
}

}  // namespace orvane
