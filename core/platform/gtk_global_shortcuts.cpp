/*
 * Starts without doing anything and refuses every operation, naming the op in the error.
 */
#include "platform/gtk_global_shortcuts.h"

namespace orvane {

std::string GlobalShortcuts::start() { return {}; }

Reply GlobalShortcuts::handle(const std::string& op, const Json&) {
    return Reply::fail("global shortcuts are not available in this build (" + op + ")");
}

}  // namespace orvane
