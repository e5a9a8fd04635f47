#include "storage/canvas_state.h"

namespace orvane {
Reply save_canvas_state(const std::string&, const std::string&) { return Reply::fail("save_canvas_state is not available in this build"); }
Reply load_canvas_state(const std::string&) { return Reply::ok(); }
Reply list_saved_projects() { return Reply::ok(Json::array()); }
}  // namespace orvane
