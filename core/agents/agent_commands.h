#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.h"

// The agents' session records, read only: Claude Code (claude_lookup.cpp), Codex CLI
// (codex_threads.cpp, codex_history.cpp) and Gemini CLI (gemini_lookup.cpp, gemini_sessions.cpp). Each call keeps
// no state and shares nothing, so calls may run on any thread at once.

namespace orvane {

Reply get_codex_latest_session();
Reply get_codex_recent_sessions(std::optional<uint64_t> limit);
Reply get_codex_threads_after(const std::string& cwd, int64_t min_ts_ms, std::optional<uint64_t> limit);
Reply get_claude_latest_session(const std::string& project_path);
Reply get_claude_latest_session_after(const std::string& project_path, int64_t min_ts_ms);
Reply get_gemini_latest_session(const std::string& project_path);
Reply get_gemini_latest_session_after(const std::string& project_path, int64_t min_ts_ms);

// The session that the Claude Code process `pid`, started at `start_time` (clock ticks, field 22
// of its /proc stat), records in sessions/PID.json: {session_id, cwd, status, updated_at}, or
// null when there is no such record or it names another process.
Reply get_claude_process_session(int64_t pid, uint64_t start_time);

// {resumable: true}, or {resumable: false, reason} when the conversation `session_id` of agent
// `kind` ("claude", "codex", "gemini") no longer exists for the project. An unknown kind or an
// unsafe id is refused.
Reply check_agent_conversation(const std::string& kind, const std::string& project_path, const std::string& session_id);

// The project's Gemini CLI chats started at or after `min_ts_ms`, oldest first, at most `limit`
// (50 when not given): [{session_id, started_at, has_user_message}].
Reply get_gemini_sessions_after(const std::string& project_path, int64_t min_ts_ms, std::optional<uint64_t> limit);

}  // namespace orvane
