#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/event_sink.h"
#include "base/reply.h"

namespace orvane {

class SessionState;

// Starts `shell` (or the user's shell) in a new 30 x 120 pseudo-terminal and registers it.
Reply create_session(SessionState& state, EventSink& events, const std::optional<std::string>& shell,
                     const std::optional<std::string>& cwd);
Reply write_session(SessionState& state, const std::string& id, const std::string& data);
Reply resize_session(SessionState& state, const std::string& id, uint16_t cols, uint16_t rows);
Reply close_session(SessionState& state, const std::string& id);
// Closes every registered session, as close_session does each, and answers how many there were.
// For when the page that created them is gone.
Reply close_all_sessions(SessionState& state);

}  // namespace orvane
