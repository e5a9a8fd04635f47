// The accelerator parser on any text: it answers with a parse or a non-empty refusal, never
// both; a parse names a known key, and written back in canonical form it parses the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hotkey/accelerator.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string canonical_text(const orvane::Accelerator& a) {
    std::string text;
    if (a.modifiers & orvane::kModControl) text += "Ctrl+";
    if (a.modifiers & orvane::kModAlt) text += "Alt+";
    if (a.modifiers & orvane::kModShift) text += "Shift+";
    if (a.modifiers & orvane::kModSuper) text += "Super+";
    return text + a.key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orvane::AcceleratorParse parsed = orvane::parse_accelerator(text);
    check(parsed.accelerator.has_value() == parsed.error.empty());
    if (!parsed.accelerator) return 0;
    check(size <= 100);
    const auto& names = orvane::accelerator_key_names();
    check(std::find(names.begin(), names.end(), parsed.accelerator->key) != names.end());
    const orvane::AcceleratorParse again = orvane::parse_accelerator(canonical_text(*parsed.accelerator));
    check(again.accelerator == parsed.accelerator);
    return 0;
}
