#include "platform/gtk/link_opener.h"

#include <gio/gio.h>

#include "base/web_engine_options.h"
#include "platform/shell/link_policy.h"

namespace orvane {
namespace {

// Takes over a primary click (no Meta/Alt) on a link with a non-empty href when the link
// opens a new window or Ctrl/Shift is held, for the four outside schemes only.
constexpr const char* kClickScript = R"JS(
(function () {
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    var link = start && start.closest ? start.closest("a[href], area[href]") : null;
    if (!link || !link.getAttribute("href")) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href, document.baseURI); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    if (window.orvaneBridge) window.orvaneBridge.shell({ op: "openUrl", url: url.href });
  });
})();
)JS";

}  // namespace

void install_link_opener(WebKitUserContentManager* manager) {
    WebKitUserScript* script =
        webkit_user_script_new(kClickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference, so the one from creation is dropped here.
    webkit_user_script_unref(script);
}

std::string open_link(const std::string& url) {
    if (!is_openable_link(url)) return "refusing to open a link of this kind: " + url;
    // The browser is started without the page's engine options, which are in our environment
    // for our web process alone.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const WebEngineOption& option : kWebEngineOptions) g_app_launch_context_unsetenv(context, option.name.data());
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    g_object_unref(context);
    if (launched == FALSE) {
        std::string message = error != nullptr ? error->message : "no handler for the link";
        if (error != nullptr) g_error_free(error);
        return message;
    }
    return {};
}

}  // namespace orvane
