#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/posix/pty.h"
#include "sessions/breakable_lock.h"

namespace orvane {

// One live session: the terminal's controlling side, its input and its shell, each behind a lock
// of its own. Its output belongs to the session's output thread, not to it. Dropping it closes
// the terminal and wakes that thread.
struct TerminalSession {
    TerminalSession(PtyMaster master_side, PtyWriter input, ChildProcess shell)
        : master("master lock poisoned", std::move(master_side)),
          writer("writer lock poisoned", std::move(input)),
          child("child lock poisoned", std::move(shell)) {}

    BreakableLock<PtyMaster> master;
    BreakableLock<PtyWriter> writer;
    BreakableLock<ChildProcess> child;
};

using SessionMap = std::unordered_map<std::string, std::shared_ptr<TerminalSession>>;

// The process-wide registry of live sessions, the sessions' only owner. Lock order: this lock
// first, then at most one lock of one session.
class SessionState {
public:
    // Declared first so that it outlives the sessions, whose writers use it.
    PtyInputPump input_pump;
    BreakableLock<SessionMap> sessions{"session lock poisoned"};
};

}  // namespace orvane
