/*
 * Decides what the view may load by answering WebKit's decide-policy signal. Navigation and
 * new-window requests are judged by URI and user gesture, and may end in open_link(); a response
 * is checked again when it would become the top document. A refusal ignores the decision and ends
 * its handling here, while permission leaves it to WebKit. The create signal is answered with no
 * view.
 */
#include "platform/gtk/navigation_guard.h"

#include <string>

#include "base/log.h"
#include "platform/gtk/link_opener.h"
#include "platform/shell/navigation_rules.h"

namespace orvane {
namespace {

struct Guard {
    bool open_links = false;
};

const char* uri_of(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

// Long data URLs are cut in the log: the start says what was refused.
std::string loggable(const char* uri) {
    std::string text(uri);
    constexpr size_t kLongest = 200;
    // Counted in bytes: a 250-byte URI is logged as its first 200 and an ellipsis.
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "…";
    return text;
}

// Judges one navigation action; true when it may go on.
bool judged(const Guard& guard, WebKitNavigationAction* action) {
    const char* uri = uri_of(webkit_navigation_action_get_request(action));
    switch (judge_navigation(uri, webkit_navigation_action_is_user_gesture(action) != FALSE)) {
        case NavigationVerdict::allow:
            return true;
        case NavigationVerdict::open_in_browser:
            // With open_links off the link is dropped without a log line; a failed launch does not
            // change the verdict either.
            if (guard.open_links) {
                const std::string failure = open_link(uri);
                if (!failure.empty()) log_line("could not open a link: " + failure);
            }
            return false;
        case NavigationVerdict::refuse:
            log_line("refused navigation to " + loggable(uri));
            return false;
    }
    return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto* guard = static_cast<const Guard*>(data);
    bool allowed = true;
    // judged() stands first in the && because it may also open the link; a new window is then
    // refused even when its URI is allowed.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // A new window is never made; a web link asking for one goes to the browser.
        allowed = judged(*guard, action) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = uri_of(webkit_response_policy_decision_get_request(response));
        // Responses for frames and subresources pass this test; it concerns the main frame's
        // document.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !may_be_top_document(uri)) {
            log_line("refused to show " + loggable(uri) + " in place of the app's page");
            allowed = false;
        }
    }
    if (allowed) return FALSE;  // WebKit's own handling goes on
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void guard_navigation(WebKitWebView* view, bool open_links) {
    auto* guard = new Guard{open_links};
    // The connection owns the guard: the destroy notify deletes it once the handler is
    // disconnected, as happens when the view is destroyed.
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), guard,
                          [](gpointer data, GClosure*) { delete static_cast<Guard*>(data); }, GConnectFlags(0));
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace orvane
