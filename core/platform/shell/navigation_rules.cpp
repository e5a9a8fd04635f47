#include "platform/shell/navigation_rules.h"

#include "platform/shell/app_origin.h"
#include "platform/shell/link_policy.h"

namespace orvane {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The PDF viewer's frame: a data URL of a PDF, shown by the web view's built-in viewer, whose
// own pages come from its internal scheme.
bool is_viewer_frame(std::string_view uri) {
    constexpr std::string_view kPdfData = "data:application/pdf";
    if (starts_with_ignoring_case(uri, kPdfData)) {
        return uri.size() > kPdfData.size() && (uri[kPdfData.size()] == ';' || uri[kPdfData.size()] == ',');
    }
    return starts_with_ignoring_case(uri, "webkit-pdfjs-viewer:");
}

bool is_web_link(std::string_view uri) {
    return starts_with_ignoring_case(uri, "http:") || starts_with_ignoring_case(uri, "https:");
}

}  // namespace

NavigationVerdict judge_navigation(std::string_view uri, bool user_gesture) {
    if (is_app_page(uri) || is_viewer_frame(uri)) return NavigationVerdict::allow;
    // Only a click opens the browser: a document may not send the user to pages by itself.
    if (is_web_link(uri) && user_gesture && is_openable_link(uri)) return NavigationVerdict::open_in_browser;
    return NavigationVerdict::refuse;
}

bool may_be_top_document(std::string_view uri) { return is_app_page(uri); }

}  // namespace orvane
