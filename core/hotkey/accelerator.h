#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Modifier bits of a parsed accelerator. "CommandOrControl" is Control on this platform;
// "Super" and "Meta" are the same (logo) key.
enum AcceleratorModifier : unsigned {
    kModControl = 1u << 0,
    kModAlt = 1u << 1,
    kModShift = 1u << 2,
    kModSuper = 1u << 3,
};

// A shortcut such as "CommandOrControl+Shift+K": modifier bits and one key under its
// canonical name ("K", "7", "F19", "Space", "PageUp", "Plus", "Minus", ...).
struct Accelerator {
    unsigned modifiers = 0;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

// The accelerator, or a refusal that names the part that failed.
struct AcceleratorParse {
    std::optional<Accelerator> accelerator;
    std::string error;
};

// Modifiers first, then exactly one key, joined by "+"; names are case-insensitive and
// blanks around a name are ignored.
AcceleratorParse parse_accelerator(std::string_view text);

// Every canonical key name the parser can produce.
const std::vector<std::string>& accelerator_key_names();

}  // namespace orvane
