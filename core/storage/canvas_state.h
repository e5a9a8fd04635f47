#pragma once
#include <string>

#include "app/reply.h"

namespace orvane {

Reply save_canvas_state(const std::string& project_path, const std::string& state);
Reply load_canvas_state(const std::string& project_path);
Reply list_saved_projects();

}  // namespace orvane
