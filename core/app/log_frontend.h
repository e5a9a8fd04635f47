#pragma once
#include <string>

#include "base/reply.h"

namespace orvane {

// "[FRONTEND] " + the page's message, verbatim, on the core's log stream.
Reply log_frontend(const std::string& message);

}  // namespace orvane
