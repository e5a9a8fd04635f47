#include "app/args.h"

#include <limits>

#include "base/text.h"

namespace orvane {

ArgReader::ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

const Json* ArgReader::find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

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
    if (text.find('\0') != std::string::npos) refuse(key, "contains a NUL byte");
    return text;
}

std::string ArgReader::path(const char* key) const { return without_nul(key, text(key)); }

std::optional<std::string> ArgReader::optional_path(const char* key) const {
    std::optional<std::string> value = optional_text(key);
    if (value) return without_nul(key, std::move(*value));
    return value;
}

std::optional<uint64_t> ArgReader::count(const char* key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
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
    if (!given) return std::string(fallback);
    for (const auto choice : choices)
        if (*given == choice) return *given;
    std::string listed;
    for (const auto choice : choices) listed += (listed.empty() ? "" : " or ") + orvane::quoted(choice);
    refuse(key, "expected " + listed + ", got " + orvane::quoted(*given));
}

}  // namespace orvane
