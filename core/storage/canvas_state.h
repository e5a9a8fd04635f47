#pragma once
#include <string>

#include "base/reply.h"

namespace orvane {

Reply save_canvas_state(const std::string& project_path, const std::string& state);
Reply load_canvas_state(const std::string& project_path);
// A state file that cannot be read as UTF-8 text (a folder, a FIFO, bad bytes) is skipped
// with a log line naming it, like one that is not JSON, so it hides no other project. Temporary
// files that killed saves left behind are removed on the way.
Reply list_saved_projects();

}  // namespace orvane
