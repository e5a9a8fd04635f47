// Gemini CLI's chats: the project folder whose ".project_root" names the project, then its
// newest chat file's session id.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "agents/agent_commands.h"
#include "agents/agent_files.h"
#include "agents/record_json.h"
#include "base/text.h"
#include "platform/directory_entries.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace orvane {
namespace {

// A path, with room to spare; a file of a project's chat (messages and tool output); the first
// line of a chat log, its header.
constexpr uint64_t kProjectRootBytes = 4 * 1024;
constexpr uint64_t kChatBytes = 64 * 1024 * 1024;
constexpr uint64_t kChatHeaderBytes = 64 * 1024;

// The content of ".project_root" in the entry `folder` of the open tmp folder: nothing when the
// entry is no folder (links followed) or has no such file, the empty text when the file cannot
// be read (not a regular file, longer than a path can be) or is not UTF-8. Opening
// "folder/.project_root" tests both at once: it resolves only through a folder.
std::optional<std::string> project_root_of(int tmp_fd, const char* folder) {
    const std::string relative = std::string(folder) + "/.project_root";
    Result<std::string> text = read_record_file(relative, RecordPart::whole, kProjectRootBytes, tmp_fd);
    if (!text) {
        struct stat st;
        if (::fstatat(tmp_fd, relative.c_str(), &st, 0) != 0) return std::nullopt;
        return std::string();
    }
    return is_valid_utf8(*text) ? std::move(*text) : std::string();
}

// The folder of `tmp` whose ".project_root" trims to `target`, the first listed; nothing when
// none does; the system error text when `tmp` cannot be listed.
Result<std::optional<std::string>> project_folder(const std::string& tmp, std::string_view target) {
    std::optional<std::string> found;
    const auto failure = for_each_directory_entry(tmp, [&](const char* name, int tmp_fd) -> std::optional<std::string> {
        const std::optional<std::string> root = project_root_of(tmp_fd, name);
        if (!root || trim_trailing_slashes(*root) != target) return std::nullopt;
        found = join_path(tmp, name);
        return std::string();  // stop the listing
    });
    if (failure && !found) return Result<std::optional<std::string>>::fail(*failure);
    return Result<std::optional<std::string>>::ok(std::move(found));
}

// Whole milliseconds since the epoch; a time before it counts as 0.
int64_t millis(const timespec& t) {
    if (t.tv_sec < 0) return 0;
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

struct Chat {
    std::string path;
    bool is_log = false;  // a ".jsonl" append log, whose first line is its header
};

// The newest chat of `chats` modified at or after `min_ts_ms` when given; nothing when none
// counts; the system error text when the folder or an entry cannot be read.
Result<std::optional<Chat>> newest_chat(const std::string& chats, std::optional<int64_t> min_ts_ms) {
    std::optional<Chat> chosen;
    timespec chosen_time{};
    const auto failure = for_each_directory_entry(chats, [&](const char* name, int dir_fd) -> std::optional<std::string> {
        const std::string_view extension = file_extension(name);
        if (extension != "json" && extension != "jsonl") return std::nullopt;
        struct stat st;
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return system_error_text(errno);
        if (min_ts_ms && millis(st.st_mtim) < *min_ts_ms) return std::nullopt;
        if (!chosen || later(st.st_mtim, chosen_time)) {
            chosen = Chat{join_path(chats, name), extension == "jsonl"};
            chosen_time = st.st_mtim;
        }
        return std::nullopt;
    });
    if (failure) return Result<std::optional<Chat>>::fail(*failure);
    return Result<std::optional<Chat>>::ok(std::move(chosen));
}

// The whole file, or only up to its first line feed: a chat log grows with every message,
// while its header is all the lookup needs.
Result<std::string> read_chat(const Chat& chat) {
    if (!chat.is_log) return read_record_file(chat.path, RecordPart::whole, kChatBytes);
    Result<std::string> head = read_record_file(chat.path, RecordPart::head, kChatHeaderBytes);
    if (head) head->resize(std::min(head->size(), head->find('\n')));
    return head;
}

Reply latest_session(const std::string& project_path, std::optional<int64_t> min_ts_ms) {
    const Result<std::string> home = home_dir();
    if (!home) return Reply::fail(home.error());
    const std::string tmp = join_path(join_path(*home, ".gemini"), "tmp");
    if (!has_metadata(tmp)) return Reply::ok();

    const Result<std::optional<std::string>> folder = project_folder(tmp, trim_trailing_slashes(project_path));
    if (!folder) return Reply::fail(folder.error());
    if (!*folder) return Reply::ok();
    const std::string chats = join_path(**folder, "chats");
    if (!has_metadata(chats)) return Reply::ok();

    const Result<std::optional<Chat>> chat = newest_chat(chats, min_ts_ms);
    if (!chat) return Reply::fail(chat.error());
    if (!*chat) return Reply::ok();
    const Result<std::string> content = read_chat(**chat);
    if (!content) return Reply::fail(content.error());
    const Result<Record> record = parse_record_or_message(*content);
    if (!record) return Reply::fail(record.error());
    const std::string* session_id = string_member(*record, "sessionId");
    return Reply::ok(session_id != nullptr ? Json(*session_id) : Json(nullptr));
}

}  // namespace

Reply get_gemini_latest_session(const std::string& project_path) { return latest_session(project_path, std::nullopt); }

Reply get_gemini_latest_session_after(const std::string& project_path, int64_t min_ts_ms) {
    return latest_session(project_path, min_ts_ms);
}

}  // namespace orvane
