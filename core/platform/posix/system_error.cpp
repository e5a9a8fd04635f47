#include "platform/posix/system_error.h"

#include <cstring>

namespace orvane {

std::string system_error_text(int errnum) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace orvane
