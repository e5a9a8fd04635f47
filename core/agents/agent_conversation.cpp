// The check before a restore types a resume line: does this agent's conversation still exist
// for this project? The id is refused unless safe before any path is built from it.
#include "agents/agent_commands.h"
#include "agents/agent_process.h"
#include "agents/conversation_checks.h"
#include "agents/session_id.h"
#include "base/text.h"

namespace orvane {
namespace {

Json resumable() {
    Json answer(Json::value_t::object);
    answer.get_ptr<Json::object_t*>()->emplace_back("resumable", true);
    return answer;
}

Json not_resumable(std::string reason) {
    Json answer(Json::value_t::object);
    auto& members = *answer.get_ptr<Json::object_t*>();
    members.emplace_back("resumable", false);
    members.emplace_back("reason", std::move(reason));
    return answer;
}

}  // namespace

Reply check_agent_conversation(const std::string& kind, const std::string& project_path, const std::string& session_id) {
    const std::optional<AgentKind> agent = agent_kind_from_name(kind);
    if (!agent) return Reply::fail("unknown agent kind " + orvane::quoted(to_utf8_lossy(kind)) + ": expected claude, codex or gemini");
    if (!is_safe_session_id(session_id)) return Reply::fail("refused session id " + orvane::quoted(to_utf8_lossy(session_id)) + ": not a safe id");
    if (project_path.empty()) return Reply::fail("refused an empty project path");
    ConversationCheck missing = ConversationCheck::ok(std::nullopt);
    switch (*agent) {
        case AgentKind::claude: missing = claude_conversation_missing(project_path, session_id); break;
        case AgentKind::codex: missing = codex_conversation_missing(project_path, session_id); break;
        case AgentKind::gemini: missing = gemini_conversation_missing(project_path, session_id); break;
    }
    if (!missing) return Reply::fail(missing.error());
    return Reply::ok(*missing ? not_resumable(std::move(**missing)) : resumable());
}

}  // namespace orvane
