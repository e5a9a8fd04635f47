#pragma once
#include <string>

namespace orvane {

// The system's description of `errnum`, then " (os error N)".
std::string system_error_text(int errnum);

}  // namespace orvane
