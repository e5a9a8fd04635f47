#pragma once
#include <string_view>

namespace orvane {

// What the web view may load. Only the app's own page may be the top document; frames may hold
// only what the file viewers need (a PDF, shown by the web view's own viewer). A web link the
// user clicked goes to the system browser; everything else is refused.
enum class NavigationVerdict { allow, open_in_browser, refuse };

NavigationVerdict judge_navigation(std::string_view uri, bool user_gesture);

// Whether a document may replace the top frame (the main resource of the main frame).
bool may_be_top_document(std::string_view uri);

}  // namespace orvane
