#pragma once
// Gemini CLI's chats of one project: the project folder under ~/.gemini/tmp whose
// ".project_root" names it, and the chat files in its "chats" folder. A chat is a ".json"
// document or a ".jsonl" log whose first line is its header.
#include <time.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/result.h"

namespace orvane {

struct GeminiChat {
    std::string path;
    bool is_log = false;  // a ".jsonl" append log
    timespec modified{};
};

// The "chats" folder of the project `project_path` (trailing '/' ignored): nothing when HOME has
// no such project or folder; the system error text when a folder cannot be listed.
Result<std::optional<std::string>> gemini_chats_folder(std::string_view project_path);

// Calls `visit(chat)` for each chat file of `chats`; the system error text when the folder or an
// entry cannot be read.
std::optional<std::string> for_each_gemini_chat(const std::string& chats, const std::function<void(GeminiChat)>& visit);

// The chat's header: a whole document, or a log's first line only (a log grows with every
// message, while its header is all most lookups need).
Result<std::string> read_chat_header(const GeminiChat& chat);

// The whole chat file, bounded.
Result<std::string> read_whole_chat(const GeminiChat& chat);

// Whole milliseconds since the epoch; a time before it counts as 0.
int64_t millis(const timespec& t);

}  // namespace orvane
