/*
 * Answers these session lookups with a failed Reply whatever their arguments. Each function passes
 * its own command name to one shared helper, and no record is read and no state kept.
 */
#include "agents/agent_commands.h"

namespace orvane {
namespace {
// The agent record lookups are not part of this build yet; callers get a plain refusal.
Reply not_available(const char* command) {
    // The name leads the message, as in "get_codex_threads_after is not available in this build",
    // so a caller can tell which command was refused.
    return Reply::fail(std::string(command) + " is not available in this build");
}
}  // namespace

Reply get_codex_latest_session() { return not_available("get_codex_latest_session"); }
Reply get_codex_recent_sessions(std::optional<uint64_t>) { return not_available("get_codex_recent_sessions"); }
Reply get_codex_threads_after(const std::string&, int64_t, std::optional<uint64_t>) {
    return not_available("get_codex_threads_after");
}
Reply get_claude_latest_session(const std::string&) { return not_available("get_claude_latest_session"); }
Reply get_claude_latest_session_after(const std::string&, int64_t) {
    return not_available("get_claude_latest_session_after");
}
Reply get_gemini_latest_session(const std::string&) { return not_available("get_gemini_latest_session"); }
Reply get_gemini_latest_session_after(const std::string&, int64_t) {
    return not_available("get_gemini_latest_session_after");
}

}  // namespace orvane
