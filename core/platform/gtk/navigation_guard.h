#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

// Keeps the view on the app's own page: every navigation, in the top frame or a frame, goes
// through the navigation rules. A web link the user clicked goes to the system browser when
// `open_links` is on; everything else is refused and logged. No second view is ever made, and
// nothing dropped on the window navigates.
void guard_navigation(WebKitWebView* view, bool open_links);

}  // namespace orvane
