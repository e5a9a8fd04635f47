#pragma once
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/gtk/worker_pool.h"

namespace orvane {

class EventChannel;

// When the page's web process ends (crashed, killed, out of memory), the window would stay
// blank while the shells the page started run on unseen. This closes them through `hook` (on a
// worker thread) and loads the page afresh, which starts at the project picker: the layout is
// on disk.
class PageRecovery {
public:
    using Hook = std::function<void()>;

    PageRecovery(EventChannel& events, const char* page_uri);
    void set_hook(Hook hook) { hook_ = std::move(hook); }
    void watch(WebKitWebView* view);

private:
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

    EventChannel& events_;
    const char* page_uri_;
    Hook hook_;
    WorkerPool worker_{1};
    bool recovering_ = false;  // a lost page's sessions are being closed; the reload follows
};

}  // namespace orvane
