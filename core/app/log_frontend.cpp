/*
 * Logs one prefixed line, then replies with a null value.
 */
#include "app/log_frontend.h"

#include "base/log.h"

namespace orvane {

Reply log_frontend(const std::string& message) {
    log_line("[FRONTEND] " + message);
    return Reply::ok();
}

}  // namespace orvane
