#pragma once
// Whether an agent's conversation can still be resumed for a project, one agent per function:
// nothing when it can, the plain sentence saying why not when it cannot, or the failure's
// message when the records could not be read. Ids reach these only once checked as safe.
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/result.h"

namespace orvane {

using ConversationCheck = Result<std::optional<std::string>>;

// The folder name Claude Code keeps a project's transcripts under: every character other than
// A-Z, a-z and 0-9 of the path becomes '-'.
std::string claude_project_folder_name(std::string_view project_path);

ConversationCheck claude_conversation_missing(const std::string& project_path, const std::string& id);
ConversationCheck codex_conversation_missing(const std::string& project_path, const std::string& id);
ConversationCheck gemini_conversation_missing(const std::string& project_path, const std::string& id);

}  // namespace orvane
