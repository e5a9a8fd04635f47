#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.h"

// The agents' session records, read only: Claude Code (claude_lookup.cpp), Codex CLI
// (codex_threads.cpp, codex_history.cpp) and Gemini CLI (gemini_lookup.cpp). Each call keeps
// no state and shares nothing, so calls may run on any thread at once.

namespace orvane {

Reply get_codex_latest_session();
Reply get_codex_recent_sessions(std::optional<uint64_t> limit);
Reply get_codex_threads_after(const std::string& cwd, int64_t min_ts_ms, std::optional<uint64_t> limit);
Reply get_claude_latest_session(const std::string& project_path);
Reply get_claude_latest_session_after(const std::string& project_path, int64_t min_ts_ms);
Reply get_gemini_latest_session(const std::string& project_path);
Reply get_gemini_latest_session_after(const std::string& project_path, int64_t min_ts_ms);

}  // namespace orvane
