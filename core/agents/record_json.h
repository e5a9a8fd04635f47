#pragma once
// Parsing one agent record (a JSON line or document) and reading its members by the lookups'
// type rules. Records are only read, so the unordered JSON type serves.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/posix/result.h"

namespace orvane {

using Record = nlohmann::json;

// The parsed document, or nothing when `text` is not one JSON document of valid UTF-8.
std::optional<Record> parse_record(std::string_view text);

// The same, with the parser's message on failure.
Result<Record> parse_record_or_message(std::string_view text);

// The member `key` when the record is an object and that member is a string, else null.
const std::string* string_member(const Record& record, const char* key);

// The member `key` when it is an integer within the signed 64-bit range, else 0.
int64_t int64_member_or_zero(const Record& record, const char* key);

}  // namespace orvane
