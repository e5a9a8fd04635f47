// The state-document field scanner against nlohmann's parser: the same documents accepted and
// refused, and the same projectPath and lastUsed picked out of those accepted.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text.h"
#include "storage/state_fields.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// What the project list should see in `text`, by way of a full parse.
std::optional<orvane::StateFields> reference_fields(std::string_view text) {
    // nlohmann's parser takes a NUL byte for the end of its input and so accepts "1\0junk"; JSON
    // allows that byte nowhere outside a string and nowhere raw inside one, so it refuses.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::nullopt;
    orvane::StateFields fields;
    if (!document.is_object()) return fields;
    if (const auto path = document.find("projectPath"); path != document.end() && path->is_string()) {
        fields.project_path = path->get<std::string>();
    }
    if (const auto used = document.find("lastUsed"); used != document.end()) {
        if (used->is_number_unsigned()) {
            const uint64_t n = used->get<uint64_t>();
            if (n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fields.last_used = static_cast<int64_t>(n);
        } else if (used->is_number_integer()) {
            fields.last_used = used->get<int64_t>();
        }
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // State files are checked to be UTF-8 before the scan; other bytes must only not crash it.
    if (!orvane::is_valid_utf8(bytes)) {
        (void)orvane::read_state_fields(bytes);
        return 0;
    }
    const std::optional<orvane::StateFields> scanned = orvane::read_state_fields(bytes);
    const std::optional<orvane::StateFields> expected = reference_fields(bytes);
    check(scanned.has_value() == expected.has_value());
    if (!scanned) return 0;
    check(scanned->project_path == expected->project_path);
    check(scanned->last_used == expected->last_used);
    return 0;
}
