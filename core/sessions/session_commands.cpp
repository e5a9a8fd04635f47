#include "sessions/session_commands.h"

#include "sessions/session_state.h"

namespace orvane {
Reply create_session(SessionState&, EventSink&, const std::optional<std::string>&, const std::optional<std::string>&) {
    return Reply::fail("create_session is not available in this build");
}
Reply write_session(SessionState&, const std::string&, const std::string&) { return Reply::fail("session not found"); }
Reply resize_session(SessionState&, const std::string&, uint16_t, uint16_t) { return Reply::fail("session not found"); }
Reply close_session(SessionState&, const std::string&) { return Reply::ok(); }
}  // namespace orvane
