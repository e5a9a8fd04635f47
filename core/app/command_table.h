#pragma once
#include <string_view>

#include "app/start_folder.h"
#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"

namespace orvane {

class SessionState;

// What the window shell hands to commands besides their JSON arguments.
struct CoreServices {
    SessionState& sessions;
    EventSink& events;
    StartFolder* start_folder = nullptr;  // none: started without a folder
};

// True for the commands whose work may wait on the disk or on a database another program holds
// locked: the agent record lookups and the preview reads. They share no state with other
// commands, so a window shell may run them on worker threads. The rest keep their order.
bool may_block(std::string_view name);

// Decodes `args` for the command `name` and runs it. Never throws: every failure,
// including an unknown name or a refused argument, is a failed Reply.
Reply dispatch_command(CoreServices& services, std::string_view name, const Json& args);

}  // namespace orvane
