#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The two top-level members of a state document that the project list needs.
struct StateFields {
    std::optional<std::string> project_path;  // set only when "projectPath" is a JSON string
    std::optional<int64_t> last_used;         // set only when "lastUsed" is an integer fitting int64
};

// Checks that `text` is one complete JSON value and picks the two members out of it when it
// is an object (the last occurrence wins for a repeated key). nullopt when it is not JSON.
// A validating scanner rather than a tree: the project list reads every state file in full
// on every call, and building a tree for each costs far more than the scan.
std::optional<StateFields> read_state_fields(std::string_view text);

}  // namespace orvane
