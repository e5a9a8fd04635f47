// The "terminal:data" payload builder: for any id and output text, the payload parses as JSON
// and gives back both strings, and it is byte for byte what the core's JSON writer makes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text.h"
#include "sessions/terminal_data_payload.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// The input is the id, a NUL byte and the output; both are made UTF-8 as the output loop does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t nul = bytes.find('\0');
    const std::string id = orvane::to_utf8_lossy(bytes.substr(0, nul));
    const std::string text = orvane::to_utf8_lossy(nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1));

    const std::string payload = orvane::terminal_data_payload(id, text);
    const orvane::Json parsed = orvane::Json::parse(payload, nullptr, /*allow_exceptions=*/false);
    check(!parsed.is_discarded() && parsed.is_object() && parsed.size() == 2);
    check(parsed.contains("id") && parsed["id"].is_string() && parsed["id"].get<std::string>() == id);
    check(parsed.contains("data") && parsed["data"].is_string() && parsed["data"].get<std::string>() == text);
    check(payload == orvane::Json{{"id", id}, {"data", text}}.dump());
    return 0;
}
