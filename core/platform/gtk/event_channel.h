#pragma once
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "base/event_queue.h"
#include "base/event_sink.h"

namespace orvane {

// Carries core events to the page. Any thread may emit; events are queued in order and the
// page pulls them as JSON batches through the shell's message handler with reply, one pull
// at a time: a pull is answered at once when events wait, else as soon as one is emitted, or
// empty after a few seconds.
// Scripts are never built per event (the web process would keep every distinct script), and
// no JavaScript function is called with the batch as an argument (the app process kept about
// 1.4 MB per MB of output passed that way).
class EventChannel : public EventSink {
public:
    EventChannel() = default;
    ~EventChannel() override;
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    std::optional<std::string> emit(std::string_view name, std::string payload_json) override;
    // Joins the text to the queued event before it while that one waits for the page, so that a
    // flood of output reaches the page in fewer, larger events.
    std::optional<std::string> emit_joinable(std::string_view name, JoinablePayload payload) override;

    // The page asks for the next batch; main thread only. The reply is a JSON array text of
    // `["name",payload]` entries. A new pull replaces an unanswered one (a reloaded page).
    void pull(WebKitScriptMessageReply* reply);
    // The page's web process has ended: what waits for it is dropped, with its unanswered pull,
    // so that producers waiting for room go on and the next page starts from nothing. Main thread only.
    void discard_pending();

private:
    static gboolean on_idle(gpointer self);
    static gboolean on_pull_waited(gpointer self);
    void answer_pull();                   // main thread only
    void answer_with(const char* batch);  // main thread only; a pull must be waiting
    // Waits for room (off the main thread), queues with `add` and wakes the pull.
    std::optional<std::string> enqueue(const std::function<void(EventQueue&)>& add);

    std::mutex mutex_;
    std::condition_variable drained_;
    EventQueue queue_;
    bool scheduled_ = false;  // an idle callback is pending
    bool closed_ = false;
    // The unanswered pull, if any (main thread only).
    WebKitScriptMessageReply* pull_ = nullptr;
    guint pull_timeout_ = 0;  // answers a pull that waited too long with no events
};

}  // namespace orvane
