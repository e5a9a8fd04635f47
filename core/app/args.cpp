/*
 * Turns one command's JSON arguments into typed values or a thrown BadArgument. Every reader finds
 * its key through one lookup that treats an absent member and a null alike, then checks the JSON
 * type without converting, so "5" is no number and 1 is no flag. The path readers also look for
 * the key's Base64 twin and put both forms through the same NUL check. The reader keeps only a
 * view of the command name and a reference to the JSON, so both must outlive it.
 */
#include "app/args.h"

#include <glib.h>

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace orvane {

ArgReader::ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

const Json* ArgReader::find(const char* key) const {
    // Arguments that are not an object count as having no keys: required readers then refuse, and
    // optional ones report nothing given.
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

// Does not return, which is why the readers can use a looked-up pointer straight after their null
// check and may end on a call to this.
void ArgReader::refuse(const char* key, std::string_view why) const {
    throw BadArgument("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                      "`: " + std::string(why));
}

std::string ArgReader::text(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) refuse(key, "command " + std::string(command_) + " missing required key " + key);
    if (!v->is_string()) refuse(key, "expected a string");
    return v->get<std::string>();
}

std::optional<std::string> ArgReader::optional_text(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_string()) refuse(key, "expected a string");
    return v->get<std::string>();
}

std::string ArgReader::without_nul(const char* key, std::string text) const {
    // std::string keeps the bytes after a NUL, so the search sees the whole value, where a C
    // string would already have been cut short.
    if (text.find('\0') != std::string::npos) refuse(key, "contains a NUL byte");
    return text;
}

namespace {

// Standard padded Base64, nothing else: GLib's decoder skips what it does not know, which
// would name another file.
bool is_base64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    // Counts the trailing '=' signs: "QQ==" has its last other character at 1, so 4 - 1 - 1 = 2.
    // For empty text both operands of min wrap to the largest size_t and the sum comes back to 0,
    // so empty text passes. For "====" the count is also 0, and the loop below refuses the first
    // '='.
    const size_t padding = text.size() - std::min(text.find_last_not_of('='), text.size() - 1) - 1;
    if (padding > 2) return false;
    // Only the part before the padding is checked, so an '=' in the middle is refused as an
    // unknown character.
    for (const char c : text.substr(0, text.size() - padding)) {
        if (!g_ascii_isalnum(c) && c != '+' && c != '/') return false;
    }
    return true;
}

}  // namespace

// Nothing is returned only when the twin key is absent or null. A twin that is present but
// malformed is refused, not passed over in favour of the text.
std::optional<std::string> ArgReader::exact_path(const char* key) const {
    const std::string bytes_key = std::string(key) + "Base64";
    const std::optional<std::string> encoded = optional_text(bytes_key.c_str());
    if (!encoded) return std::nullopt;
    return decoded_path(bytes_key.c_str(), *encoded);
}

std::string ArgReader::decoded_path(const char* key, const std::string& encoded) const {
    // Must come before the decoding, which would accept stray characters silently.
    if (!is_base64(encoded)) refuse(key, "expected standard Base64");
    gsize size = 0;
    guchar* decoded = g_base64_decode(encoded.c_str(), &size);
    // Built with the explicit size because the decoded bytes may hold a NUL, which the check below
    // has to see. The copy is made before GLib's buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(decoded), size);
    g_free(decoded);
    return without_nul(key, std::move(bytes));
}

std::string ArgReader::path(const char* key) const {
    // When exact bytes are given the text key is not read at all, so a caller may send the Base64
    // key alone.
    if (std::optional<std::string> exact = exact_path(key)) return std::move(*exact);
    return without_nul(key, text(key));
}

std::optional<std::string> ArgReader::optional_path(const char* key) const {
    if (std::optional<std::string> exact = exact_path(key)) return exact;
    std::optional<std::string> value = optional_text(key);
    if (value) return without_nul(key, std::move(*value));
    return value;
}

std::vector<std::string> ArgReader::path_list(const char* key) const {
    std::vector<std::string> paths;
    const std::string bytes_key = std::string(key) + "Base64";
    // Text names come first and decoded ones after them, each group in its given order and with
    // duplicates kept. One bad item refuses the whole list.
    for (const std::string& name : {std::string(key), bytes_key}) {
        const Json* v = find(name.c_str());
        if (v == nullptr) continue;
        if (!v->is_array()) refuse(name.c_str(), "expected an array of strings");
        for (const Json& item : *v) {
            if (!item.is_string()) refuse(name.c_str(), "expected an array of strings");
            const std::string& text = item.get_ref<const std::string&>();
            paths.push_back(name == key ? without_nul(key, text) : decoded_path(bytes_key.c_str(), text));
        }
    }
    return paths;
}

bool ArgReader::flag(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) return false;
    if (!v->is_boolean()) refuse(key, "expected true or false, got " + v->dump());
    return v->get<bool>();
}

std::optional<uint64_t> ArgReader::count(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
    // The JSON library parses non-negative integers as unsigned; the signed branch serves
    // negatives and values built in code from signed integers. A float such as 3.0 is refused.
    if (v->is_number_unsigned()) return v->get<uint64_t>();
    if (v->is_number_integer()) {
        const auto n = v->get<int64_t>();
        if (n >= 0) return static_cast<uint64_t>(n);
        refuse(key, "expected a non-negative integer, got " + v->dump());
    }
    refuse(key, "expected a non-negative integer, got " + v->dump());
}

int64_t ArgReader::timestamp(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) refuse(key, "command " + std::string(command_) + " missing required key " + key);
    if (v->is_number_unsigned()) {
        const auto n = v->get<uint64_t>();
        // The bound is compared as unsigned, before the cast: 9223372036854775807 passes and the
        // next integer is refused.
        if (n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(n);
        refuse(key, "integer out of the signed 64-bit range: " + v->dump());
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    refuse(key, "expected an integer, got " + v->dump());
}

uint16_t ArgReader::cell_count(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) refuse(key, "command " + std::string(command_) + " missing required key " + key);
    if (v->is_number_integer() || v->is_number_unsigned()) {
        // The range is checked at full width before narrowing, since 70000 cut to 16 bits would
        // become 4464.
        if (v->is_number_unsigned() ? v->get<uint64_t>() <= 65535
                                    : (v->get<int64_t>() >= 0 && v->get<int64_t>() <= 65535)) {
            return static_cast<uint16_t>(v->get<int64_t>());
        }
        refuse(key, "expected an integer from 0 to 65535, got " + v->dump());
    }
    refuse(key, "expected an integer from 0 to 65535, got " + v->dump());
}

int64_t ArgReader::integer_in(const char* key, int64_t low, int64_t high) const {
    const Json* v = find(key);
    if (v == nullptr) refuse(key, "command " + std::string(command_) + " missing required key " + key);
    const std::string range = "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
    if (v->is_number_unsigned()) {
        const auto n = v->get<uint64_t>();
        // A negative upper bound has to be ruled out first: cast to unsigned, -1 would become the
        // largest value and let every number through. Once n is at most high it fits the signed
        // type, so the comparison with low is sound.
        if (high >= 0 && n <= static_cast<uint64_t>(high) && static_cast<int64_t>(n) >= low) return static_cast<int64_t>(n);
    } else if (v->is_number_integer()) {
        const auto n = v->get<int64_t>();
        if (n >= low && n <= high) return n;
    }
    refuse(key, range + ", got " + v->dump());
}

std::string ArgReader::choice(const char* key, std::initializer_list<std::string_view> choices,
                              std::string_view fallback) const {
    const auto given = optional_text(key);
    // The fallback is returned as it is, without being compared with the choices.
    if (!given) return std::string(fallback);
    for (const auto choice : choices)
        if (*given == choice) return *given;
    std::string listed;
    // Builds the list for the message: choices start and end become the two quoted words joined by
    // " or ".
    for (const auto choice : choices) listed += (listed.empty() ? "" : " or ") + orvane::quoted(choice);
    refuse(key, "expected " + listed + ", got " + orvane::quoted(*given));
}

}  // namespace orvane
