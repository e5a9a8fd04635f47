#include "agents/gemini_chats.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "agents/agent_files.h"
#include "base/text.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_error.h"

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

}  // namespace

Result<std::optional<std::string>> gemini_chats_folder(std::string_view project_path) {
    using R = Result<std::optional<std::string>>;
    const Result<std::string> home = home_dir();
    if (!home) return R::fail(home.error());
    const std::string tmp = join_path(join_path(*home, ".gemini"), "tmp");
    if (!has_metadata(tmp)) return R::ok(std::nullopt);
    const R folder = project_folder(tmp, trim_trailing_slashes(project_path));
    if (!folder || !*folder) return folder;
    const std::string chats = join_path(**folder, "chats");
    if (!has_metadata(chats)) return R::ok(std::nullopt);
    return R::ok(chats);
}

std::optional<std::string> for_each_gemini_chat(const std::string& chats, const std::function<void(GeminiChat)>& visit) {
    return for_each_directory_entry(chats, [&](const char* name, int dir_fd) -> std::optional<std::string> {
        const std::string_view extension = file_extension(name);
        if (extension != "json" && extension != "jsonl") return std::nullopt;
        struct stat st;
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return system_error_text(errno);
        visit(GeminiChat{join_path(chats, name), extension == "jsonl", st.st_mtim});
        return std::nullopt;
    });
}

Result<std::string> read_chat_header(const GeminiChat& chat) {
    if (!chat.is_log) return read_whole_chat(chat);
    Result<std::string> head = read_record_file(chat.path, RecordPart::head, kChatHeaderBytes);
    if (head) head->resize(std::min(head->size(), head->find('\n')));
    return head;
}

Result<std::string> read_whole_chat(const GeminiChat& chat) {
    return read_record_file(chat.path, RecordPart::whole, kChatBytes);
}

int64_t millis(const timespec& t) {
    if (t.tv_sec < 0) return 0;
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace orvane
