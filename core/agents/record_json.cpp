/*
 * Reads agent records with nlohmann::json and turns bad input into empty results, so callers need
 * no exception handling of their own. Both member readers go through one lookup, where a
 * non-object and an absent key both give null.
 */
#include "agents/record_json.h"

#include <limits>

namespace orvane {
namespace {

const Record* member(const Record& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    // Points into the record itself, so it must not outlive the record.
    return it == record.end() ? nullptr : &*it;
}

}  // namespace

std::optional<Record> parse_record(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which must be tested
    // before use.
    Record record = Record::parse(text, nullptr, /*allow_exceptions=*/false);
    if (record.is_discarded()) return std::nullopt;
    return record;
}

Result<Record> parse_record_or_message(std::string_view text) {
    try {
        return Result<Record>::ok(Record::parse(text));
    } catch (const Record::exception& error) {
        return Result<Record>::fail(error.what());
    }
}

const std::string* string_member(const Record& record, const char* key) {
    const Record* value = member(record, key);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

int64_t int64_member_or_zero(const Record& record, const char* key) {
    const Record* value = member(record, key);
    if (value == nullptr) return 0;
    // Unsigned values are tested first because a plain integer test accepts them too:
    // 9223372036854775808 would then turn negative instead of giving 0.
    if (value->is_number_unsigned()) {
        const uint64_t n = value->get<uint64_t>();
        return n <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(n) : 0;
    }
    return value->is_number_integer() ? value->get<int64_t>() : 0;
}

}  // namespace orvane
