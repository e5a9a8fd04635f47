#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/reply.h"

namespace orvane {

Reply get_codex_latest_session();
Reply get_codex_recent_sessions(std::optional<uint64_t> limit);
Reply get_codex_threads_after(const std::string& cwd, int64_t min_ts_ms, std::optional<uint64_t> limit);
Reply get_claude_latest_session(const std::string& project_path);
Reply get_claude_latest_session_after(const std::string& project_path, int64_t min_ts_ms);
Reply get_gemini_latest_session(const std::string& project_path);
Reply get_gemini_latest_session_after(const std::string& project_path, int64_t min_ts_ms);

}  // namespace orvane
