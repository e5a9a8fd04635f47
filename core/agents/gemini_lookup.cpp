// Gemini CLI's chats: the project's newest chat file's session id.
#include <cstdint>
#include <optional>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/gemini_chats.h"
#include "agents/record_json.h"

namespace orvane {
namespace {

// The newest chat of `chats` modified at or after `min_ts_ms` when given (of equal times, the
// one listed first); nothing when none counts.
Result<std::optional<GeminiChat>> newest_chat(const std::string& chats, std::optional<int64_t> min_ts_ms) {
    std::optional<GeminiChat> chosen;
    const auto failure = for_each_gemini_chat(chats, [&](GeminiChat chat) {
        // The bound is inclusive and in whole milliseconds: a file changed at 5.0009 s counts as
        // 5000 and passes a minimum of 5000. The comparison between files below uses the full
        // timestamps.
        if (min_ts_ms && millis(chat.modified) < *min_ts_ms) return;
        if (!chosen || later(chat.modified, chosen->modified)) chosen = std::move(chat);
    });
    // A failed listing discards the chat chosen so far, as an unread entry might have been newer.
    if (failure) return Result<std::optional<GeminiChat>>::fail(*failure);
    return Result<std::optional<GeminiChat>>::ok(std::move(chosen));
}

// No project folder and no matching chat both give an empty reply. Once a chat is chosen, an
// unreadable or unparsable header fails the call; it does not fall back to the next newest chat.
Reply latest_session(const std::string& project_path, std::optional<int64_t> min_ts_ms) {
    const Result<std::optional<std::string>> chats = gemini_chats_folder(project_path);
    if (!chats) return Reply::fail(chats.error());
    if (!*chats) return Reply::ok();

    const Result<std::optional<GeminiChat>> chat = newest_chat(**chats, min_ts_ms);
    if (!chat) return Reply::fail(chat.error());
    if (!*chat) return Reply::ok();
    const Result<std::string> content = read_chat_header(**chat);
    if (!content) return Reply::fail(content.error());
    const Result<Record> record = parse_record_or_message(*content);
    if (!record) return Reply::fail(record.error());
    const std::string* session_id = string_member(*record, "sessionId");
    // A header that parses but has no sessionId gives an explicit null.
    return Reply::ok(session_id != nullptr ? Json(*session_id) : Json(nullptr));
}

}  // namespace

Reply get_gemini_latest_session(const std::string& project_path) { return latest_session(project_path, std::nullopt); }

Reply get_gemini_latest_session_after(const std::string& project_path, int64_t min_ts_ms) {
    return latest_session(project_path, min_ts_ms);
}

}  // namespace orvane
