// Gemini CLI's chats of a project by start time, and whether a chat can be resumed: Gemini CLI
// creates a chat when it starts and deletes it at exit unless a prompt was sent, so a chat counts
// once it holds a user message.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/conversation_checks.h"
#include "agents/gemini_chats.h"
#include "agents/record_json.h"
#include "agents/session_id.h"

namespace orvane {
namespace {

// Lists a project's chats by start time and decides whether one chat can be resumed. Both entry
// points walk the chat files, turn each into a ChatSession from its header, and look for a user
// message only in the chats that matter, since that can mean reading a whole file. Chats with an
// unusable header or id are skipped, while a folder that cannot be listed fails the call.
constexpr uint64_t kDefaultLimit = 50;
constexpr uint64_t kFirstMessagesBytes = 64 * 1024;

bool is_user_message(const Record& message) {
    const std::string* type = string_member(message, "type");
    return type != nullptr && *type == "user";
}

// The text search spares most lines a full parse, but "user" may also stand elsewhere in a line,
// so the parsed type decides. The callback cannot stop the walk; once found is set, the remaining
// lines return at once.
bool log_lines_hold_user_message(std::string_view text) {
    bool found = false;
    for_each_line(text, [&](std::string_view line) {
        if (found || line.find("\"user\"") == std::string_view::npos) return;
        const std::optional<Record> record = parse_record(line);
        found = record && is_user_message(*record);
    });
    return found;
}

// A chat that cannot be read or has an unexpected shape counts as holding no user message; no
// error is reported.
bool has_user_message(const GeminiChat& chat) {
    if (!chat.is_log) {
        const Result<std::string> text = read_whole_chat(chat);
        const std::optional<Record> document = text ? parse_record(*text) : std::nullopt;
        if (!document || !document->is_object()) return false;
        const auto messages = document->find("messages");
        if (messages == document->end() || !messages->is_array()) return false;
        return std::any_of(messages->begin(), messages->end(), [](const Record& m) { return is_user_message(m); });
    }
    // The first prompt comes right after the header: the head of the log mostly tells.
    const Result<std::string> head = read_record_file(chat.path, RecordPart::head, kFirstMessagesBytes);
    if (!head) return false;
    // Fewer bytes than asked for means the whole file is in hand, so its last line is judged even
    // without a newline.
    if (head->size() < kFirstMessagesBytes) return log_lines_hold_user_message(*head);
    // A full buffer may end in the middle of a line, so only the text before the last newline is
    // searched. If that finds nothing, the whole file is read.
    const size_t complete = head->rfind('\n');
    if (complete != std::string::npos && log_lines_hold_user_message(std::string_view(*head).substr(0, complete))) return true;
    const Result<std::string> whole = read_whole_chat(chat);
    return whole && log_lines_hold_user_message(*whole);
}

// "2026-12-15T11:47:02.113Z" as milliseconds since the epoch; nothing for any other form.
std::optional<int64_t> parse_utc_millis(std::string_view text) {
    tm fields{};
    int millis_part = 0;
    char zone = 0;
    const std::string copy(text);
    int consumed = 0;
    // The field widths are only maximums, so the consumed count enforces the exact form:
    // "2026-12-15T9:47:02" fills all six fields but uses 18 characters and is refused. The copy
    // gives sscanf its terminating zero.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &consumed) != 6 || consumed != 19) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(19);
    if (rest.starts_with(".")) {
        size_t digits = 1;
        // Each digit is worth a tenth of the one before: ".113" gives 100 + 10 + 3, and ".5" gives
        // 500. From the fourth digit on the scale is 0, so finer parts are cut off, not rounded.
        int scale = 100;
        for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
            if (scale > 0) millis_part += (rest[digits] - '0') * scale;
            scale /= 10;
        }
        if (digits == 1) return std::nullopt;
        rest.remove_prefix(digits);
    }
    // Exactly one character may remain, so an offset such as "+02:00" is refused.
    zone = rest.size() == 1 ? rest.front() : 0;
    if (zone != 'Z') return std::nullopt;
    // A tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    const time_t seconds = ::timegm(&fields);
    return static_cast<int64_t>(seconds) * 1000 + millis_part;
}

// Keeps the chat file beside its header values so that its messages can be searched later, if at
// all.
struct ChatSession {
    std::string session_id;
    int64_t started_at = 0;
    GeminiChat chat;
};

// The chat's session id and start (its header's "startTime", else the file's time); nothing for
// a chat without a usable id or header.
std::optional<ChatSession> chat_session(GeminiChat chat) {
    const Result<std::string> header_text = read_chat_header(chat);
    if (!header_text) return std::nullopt;
    const std::optional<Record> header = parse_record(*header_text);
    if (!header) return std::nullopt;
    const std::string* session_id = string_member(*header, "sessionId");
    if (session_id == nullptr || !is_safe_session_id(*session_id)) return std::nullopt;
    const std::string* start = string_member(*header, "startTime");
    const std::optional<int64_t> started = start != nullptr ? parse_utc_millis(*start) : std::nullopt;
    // Braces evaluate their values from left to right, so the file's time is read before the chat
    // is moved away.
    return ChatSession{*session_id, started.value_or(millis(chat.modified)), std::move(chat)};
}

Json session_record(const ChatSession& session, bool has_user) {
    Json record(Json::value_t::object);
    auto& members = *record.get_ptr<Json::object_t*>();
    members.emplace_back("session_id", session.session_id);
    members.emplace_back("started_at", session.started_at);
    members.emplace_back("has_user_message", has_user);
    return record;
}

}  // namespace

Reply get_gemini_sessions_after(const std::string& project_path, int64_t min_ts_ms, std::optional<uint64_t> limit) {
    const Result<std::optional<std::string>> chats = gemini_chats_folder(project_path);
    if (!chats) return Reply::fail(chats.error());
    if (!*chats) return Reply::ok(Json::array());
    std::vector<ChatSession> sessions;
    const auto failure = for_each_gemini_chat(**chats, [&](GeminiChat chat) {
        // A chat started at or after the time was written since: older files need no reading.
        if (millis(chat.modified) < min_ts_ms) return;
        std::optional<ChatSession> session = chat_session(std::move(chat));
        // The file time alone is not enough: with a minimum of 5000, a chat started at 3000 and
        // last written at 9000 passes the first test and is dropped here.
        if (session && session->started_at >= min_ts_ms) sessions.push_back(std::move(*session));
    });
    if (failure) return Reply::fail(*failure);
    // Equal start times are ordered by id, so the result does not depend on the order of the
    // listing.
    std::sort(sessions.begin(), sessions.end(), [](const ChatSession& a, const ChatSession& b) {
        return a.started_at != b.started_at ? a.started_at < b.started_at : a.session_id < b.session_id;
    });
    // The limit keeps the earliest sessions, and a limit of 0 gives an empty array.
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(limit.value_or(kDefaultLimit), sessions.size()));
    Json reply = Json::array();
    // Searching for a user message waits until after the cut, so chats beyond the limit cost no
    // more than their header.
    for (size_t i = 0; i < kept; ++i) reply.push_back(session_record(sessions[i], has_user_message(sessions[i].chat)));
    return Reply::ok(std::move(reply));
}

ConversationCheck gemini_conversation_missing(const std::string& project_path, const std::string& id) {
    using R = Result<std::optional<std::string>>;
    const Result<std::optional<std::string>> chats = gemini_chats_folder(project_path);
    if (!chats) return R::fail(chats.error());
    if (!*chats) return R::ok("Gemini CLI keeps no chats for this project.");
    bool found = false, prompted = false;
    const auto failure = for_each_gemini_chat(**chats, [&](GeminiChat chat) {
        // The listing cannot be ended from here, so later chats are passed over unread.
        if (prompted) return;
        const std::optional<ChatSession> session = chat_session(std::move(chat));
        // Several files may carry the same id; the search goes on past one without a prompt, and a
        // single file with one is enough.
        if (!session || session->session_id != id) return;
        found = true;
        prompted = has_user_message(session->chat);
    });
    // A listing failure is reported even when a prompted chat was already found.
    if (failure) return R::fail(*failure);
    if (prompted) return R::ok(std::nullopt);
    if (found) return R::ok("The Gemini CLI chat " + id + " holds no prompt, so there is nothing to resume.");
    return R::ok("No Gemini CLI chat " + id + " was found for this project.");
}

}  // namespace orvane
