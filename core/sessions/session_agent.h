#pragma once
#include <string>

#include "base/reply.h"

namespace orvane {

class SessionState;

// What runs in the terminal of session `id`: its foreground process group ("pgid", null when it
// has none), the processes of that group and all their descendants (pid, ppid, argv, start_time,
// the agent each runs), and the agent of the window: the deepest recognised process of the
// foreground group (a node launcher's native child rather than the launcher; a suspended or
// background job is not it). "session not found" for an unknown id.
Reply get_session_agent(SessionState& state, const std::string& id);

}  // namespace orvane
