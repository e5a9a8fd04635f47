#pragma once
#include <optional>
#include <string>

namespace orvane {

// A random version-4 UUID in lower-case 8-4-4-4-12 form, from getrandom(2);
// the system error text when the random source fails.
struct UuidResult {
    std::optional<std::string> uuid;
    std::string error;
};
UuidResult random_uuid_v4();

}  // namespace orvane
