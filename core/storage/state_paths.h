#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A path, or the message to reply with when it could not be formed.
struct PathOutcome {
    std::optional<std::string> path;
    std::string error;
};

// HOME/.pinloom/state, created together with missing parents on every call.
PathOutcome ensure_state_directory();

// The state file of one project: the state directory joined with the BLAKE3 hex digest of
// the project path's exact bytes and ".json". Creates the state directory as a side effect.
PathOutcome state_file_path(std::string_view project_path);

// 64 lower-case hex digits of the unkeyed 32-byte BLAKE3 digest of `bytes`.
std::string blake3_hex(std::string_view bytes);

}  // namespace orvane
