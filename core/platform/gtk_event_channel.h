#pragma once
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "app/event_sink.h"

namespace orvane {

// Carries core events to the page. Any thread may emit; events are queued in order and
// delivered on the GTK main thread as JSON batches handed to one constant page function,
// with a single delivery in flight. Scripts are never built per event (the web process
// would keep every distinct script).
class EventChannel : public EventSink {
public:
    explicit EventChannel(WebKitWebView* view);
    ~EventChannel() override;
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    std::optional<std::string> emit(std::string_view name, std::string payload_json) override;

private:
    static gboolean on_idle(gpointer self);
    static void on_delivered(GObject* source, GAsyncResult* result, gpointer self);
    void deliver_next();  // main thread only

    WebKitWebView* view_;
    std::mutex mutex_;
    std::condition_variable drained_;
    std::deque<std::string> queue_;  // one `["name",payload]` text per event
    size_t queued_bytes_ = 0;
    bool scheduled_ = false;  // an idle callback or a delivery is pending
    bool closed_ = false;
};

}  // namespace orvane
