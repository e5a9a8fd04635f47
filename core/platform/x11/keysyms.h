#pragma once
#include <X11/X.h>

#include <string_view>

namespace orvane {

// The X keysym of an accelerator's canonical key name; NoSymbol for a name it does not know.
KeySym keysym_for_key(std::string_view key);

}  // namespace orvane
