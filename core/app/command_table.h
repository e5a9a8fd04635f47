#pragma once
#include <string_view>

#include "app/event_sink.h"
#include "app/json.h"
#include "app/reply.h"

namespace orvane {

class SessionState;

// What the window shell hands to commands besides their JSON arguments.
struct CoreServices {
    SessionState& sessions;
    EventSink& events;
};

// Decodes `args` for the command `name` and runs it. Never throws: every failure,
// including an unknown name or a refused argument, is a failed Reply.
Reply dispatch_command(CoreServices& services, std::string_view name, const Json& args);

}  // namespace orvane
