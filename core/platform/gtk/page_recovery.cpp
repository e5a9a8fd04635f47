/*
 * Brings the page back after its web process ends. The signal handler drops pending events and
 * replies, runs the hook on a worker, and in the completion callback drops events again and loads
 * the page URI. recovering_ spans that sequence, from the signal to just before the load.
 */
#include "platform/gtk/page_recovery.h"

#include <string>

#include "base/log.h"
#include "platform/gtk/event_channel.h"
#include "platform/gtk/reply_text.h"

namespace orvane {
namespace {

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated on request";
    }
    return "unknown reason";
}

}  // namespace

// The pointer is stored, not the text, so the string must outlive this object.
PageRecovery::PageRecovery(EventChannel& events, const char* page_uri) : events_(events), page_uri_(page_uri) {}

void PageRecovery::watch(WebKitWebView* view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

void PageRecovery::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<PageRecovery*>(data);
    log_line(std::string("web process terminated (") + termination_reason(reason) +
             "): closing its sessions and reloading the page");
    // A further termination during recovery is logged but starts no second hook run.
    if (self->recovering_) return;
    self->recovering_ = true;
    self->events_.discard_pending();
    discard_waiting_replies();
    self->worker_.run(
        [self] {
            if (self->hook_) self->hook_();
            return Reply::ok();
        },
        [self, view](const Reply&) {
            // Output the closed shells sent while they were hung up is for no page.
            self->events_.discard_pending();
            // Cleared before loading, so a crash of the new page starts a recovery of its own.
            self->recovering_ = false;
            webkit_web_view_load_uri(view, self->page_uri_);
        });
}

}  // namespace orvane
