#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.h"

namespace orvane {

// The project's changed files against HEAD, each with its mark and its added and removed line
// counts: {"state": "ok", "files": [{"path", "mark"[, "from"], "added", "removed", "binary"}]}
// (counts null when unknown), or {"state": "none", "reason"}. Runs git, so blocks.
Reply git_changes(const std::string& project);

// The unified diff of one changed file against HEAD (a new untracked file against nothing):
// {"diff", "binary", "oldSize", "newSize"}, or {"tooLarge": true, "oldSize", "newSize"} when the
// file or its diff passes `max_bytes`. The sizes are null where there is no such file; HEAD's
// size is given only for a binary or too large file, where it is shown. `path` (and a
// rename's `from`) are from the project's folder and may not leave it.
Reply git_diff(const std::string& project, const std::string& path, const std::optional<std::string>& from,
               bool untracked, uint64_t max_bytes);

}  // namespace orvane
