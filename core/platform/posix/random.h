#pragma once
#include <cstddef>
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

// `bytes` random bytes from getrandom(2) as lower-case hex, or the system error text.
struct RandomHex {
    std::optional<std::string> hex;
    std::string error;
};
RandomHex random_hex(size_t bytes);

}  // namespace orvane
