#pragma once
#include <string>

#include "base/json.h"
#include "base/reply.h"

namespace orvane {

// System-wide accelerators for the page (register, unregister, is-registered).
// Key grabbing is not part of this build yet: the service starts, and each operation
// answers with a plain refusal that the page logs.
class GlobalShortcuts {
public:
    // Called by the start-up hook; an error here stops the application.
    std::string start();
    Reply handle(const std::string& op, const Json& message);
};

}  // namespace orvane
