// Codex CLI keeps a conversation once its first prompt is sent: the thread's row in the state
// database, and its rollout file sessions/YYYY/MM/DD/rollout-...-ID.jsonl.
#include <sys/stat.h>

#include "agents/agent_files.h"
#include "agents/codex_state.h"
#include "agents/conversation_checks.h"
#include "platform/posix/directory_entries.h"
#include "platform/posix/paths.h"

namespace orvane {
namespace {

// Whether a regular file "rollout-*-ID.jsonl" lies in a day folder YYYY/MM/DD of `sessions`.
bool has_rollout_file(const std::string& sessions, const std::string& id) {
    const std::string suffix = "-" + id + ".jsonl";
    bool found = false;
    auto each_folder = [](const std::string& dir, auto&& visit) {
        for_each_directory_entry(dir, [&](const char* name, int) -> std::optional<std::string> {
            if (visit(join_path(dir, name))) return std::string();  // stop
            return std::nullopt;
        });
    };
    each_folder(sessions, [&](const std::string& year) {
        each_folder(year, [&](const std::string& month) {
            each_folder(month, [&](const std::string& day) {
                for_each_directory_entry(day, [&](const char* name, int dir_fd) -> std::optional<std::string> {
                    const std::string_view file(name);
                    struct stat st;
                    if (!file.starts_with("rollout-") || !file.ends_with(suffix) || file.size() <= 8 + suffix.size()) {
                        return std::nullopt;
                    }
                    if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
                    found = true;
                    return std::string();
                });
                return found;
            });
            return found;
        });
        return found;
    });
    return found;
}

}  // namespace

ConversationCheck codex_conversation_missing(const std::string& project_path, const std::string& id) {
    const Result<std::optional<std::string>> cwd = codex_thread_cwd(id);
    if (cwd && *cwd) {
        if (trim_trailing_slashes(**cwd) == trim_trailing_slashes(project_path)) return ConversationCheck::ok(std::nullopt);
        return ConversationCheck::ok("The Codex CLI thread " + id + " belongs to another folder, " + **cwd + ".");
    }
    // No row (or no readable database): the rollout file alone also lets Codex resume it.
    const Result<std::string> home = home_dir();
    if (!home) return ConversationCheck::fail(home.error());
    if (has_rollout_file(join_path(join_path(*home, ".codex"), "sessions"), id)) return ConversationCheck::ok(std::nullopt);
    if (!cwd) return ConversationCheck::fail(cwd.error());
    return ConversationCheck::ok("Codex CLI has no thread " + id + " and no rollout file for it.");
}

}  // namespace orvane
