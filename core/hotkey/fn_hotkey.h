#pragma once
#include <string>

#include "base/reply.h"

namespace orvane {

// No key is observed on this platform: any mode is accepted and nothing is emitted.
Reply set_fn_hotkey_mode(const std::string& mode);

}  // namespace orvane
