// Claude Code keeps a conversation as its transcript, projects/ENC/ID.jsonl, written at the first
// prompt: an id learned before then cannot be resumed.
#include <sys/stat.h>

#include "agents/conversation_checks.h"
#include "platform/posix/paths.h"

namespace orvane {

std::string claude_project_folder_name(std::string_view project_path) {
    std::string name(project_path);
    for (char& c : name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!kept) c = '-';
    }
    return name;
}

ConversationCheck claude_conversation_missing(const std::string& project_path, const std::string& id) {
    const Result<std::string> home = home_dir();
    if (!home) return ConversationCheck::fail(home.error());
    const std::string projects = join_path(join_path(*home, ".claude"), "projects");
    const std::string transcript = join_path(join_path(projects, claude_project_folder_name(project_path)), id + ".jsonl");
    struct stat st;
    if (::stat(transcript.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return ConversationCheck::ok(std::nullopt);
    return ConversationCheck::ok("Claude Code has no transcript of conversation " + id + " for this project.");
}

}  // namespace orvane
