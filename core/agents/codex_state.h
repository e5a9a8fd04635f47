#pragma once
// Codex CLI's state database, read only: the newest ~/.codex/state_*.sqlite.
#include <optional>
#include <string>

#include "platform/posix/result.h"

namespace orvane {

// The working folder of the thread `id`; nothing when there is no database or no such thread;
// the database's message when it cannot be read.
Result<std::optional<std::string>> codex_thread_cwd(const std::string& id);

}  // namespace orvane
