/*
 * Two chained signals connect a driver to the app: when a session starts, it is given the app's
 * name and version and a handler for "create-web-view", which hands out the existing view and
 * creates none.
 */
#include "platform/gtk/automation.h"

namespace orvane {
namespace {

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer view) {
    // The pointer is read only when a session asks, so the view may be built after
    // allow_automation; the variable that holds it must stay in place.
    return *static_cast<WebKitWebView* const*>(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "orvane");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* const* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started),
                     const_cast<WebKitWebView**>(view));
}

}  // namespace orvane
