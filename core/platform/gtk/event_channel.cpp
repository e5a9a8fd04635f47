#include "platform/gtk/event_channel.h"

#include "platform/gtk/reply_text.h"

namespace orvane {
namespace {

// Batches stay at about this size. Under a flood the page asks for the next batch only as it
// starts on one, so batches of a quarter of this left its terminal waiting between them. The
// page takes a batch's events one by one as its terminals have room, so a batch need not fit
// anywhere whole; this only bounds what the page holds while it waits.
constexpr size_t kBatchBytes = 1 << 20;
// Producers wait while this much is queued, so a flood of output cannot grow memory
// without bound; the shell then simply blocks on its terminal, as with any terminal.
constexpr size_t kQueueLimitBytes = 4 << 20;
// A pull with nothing to carry is answered empty after this long, so the page asks again:
// replies need a page message newer than the web view's script-context idle time.
constexpr guint kLongestPullSeconds = 3;
// A queued stream event grows by the texts that follow it up to about this size: each event
// costs the page a turn of its own, and a flooded terminal's reads are mostly a few kilobytes or less.
constexpr size_t kJoinBytes = 16 << 10;

}  // namespace

EventChannel::~EventChannel() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    drained_.notify_all();
    if (pull_ != nullptr) answer_with("[]");
}

std::optional<std::string> EventChannel::emit(std::string_view name, std::string payload_json) {
    return enqueue([&](EventQueue& queue) { queue.push(name, payload_json); });
}

std::optional<std::string> EventChannel::emit_joinable(std::string_view name, JoinablePayload payload) {
    return enqueue([&](EventQueue& queue) { queue.push_joinable(name, payload, kJoinBytes); });
}

std::optional<std::string> EventChannel::enqueue(const std::function<void(EventQueue&)>& add) {
    std::unique_lock lock(mutex_);
    if (closed_) return "the page is gone";
    // Never wait on the main thread: it is the one that drains the queue.
    if (g_main_context_is_owner(g_main_context_default()) == FALSE) {
        drained_.wait(lock, [this] { return closed_ || queue_.bytes() < kQueueLimitBytes; });
        if (closed_) return "the page is gone";
    }
    add(queue_);
    if (!scheduled_) {
        scheduled_ = true;
        g_idle_add(&EventChannel::on_idle, this);
    }
    return std::nullopt;
}

void EventChannel::pull(WebKitScriptMessageReply* reply) {
    if (pull_ != nullptr) answer_with("[]");
    pull_ = webkit_script_message_reply_ref(reply);
    answer_pull();
    if (pull_ != nullptr) pull_timeout_ = g_timeout_add_seconds(kLongestPullSeconds, &EventChannel::on_pull_waited, this);
}

gboolean EventChannel::on_pull_waited(gpointer self) {
    auto* channel = static_cast<EventChannel*>(self);
    channel->pull_timeout_ = 0;
    if (channel->pull_ != nullptr) channel->answer_with("[]");
    return G_SOURCE_REMOVE;
}

void EventChannel::discard_pending() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    drained_.notify_all();
    if (pull_ != nullptr) answer_with("[]");
}

gboolean EventChannel::on_idle(gpointer self) {
    auto* channel = static_cast<EventChannel*>(self);
    {
        std::lock_guard lock(channel->mutex_);
        channel->scheduled_ = false;
    }
    channel->answer_pull();
    return G_SOURCE_REMOVE;
}

void EventChannel::answer_pull() {
    if (pull_ == nullptr) return;
    std::string batch;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        batch = queue_.take_batch(kBatchBytes);
    }
    drained_.notify_all();

    answer_with(batch.c_str());
}

void EventChannel::answer_with(const char* batch) {
    reply_with_text(pull_, batch);
    webkit_script_message_reply_unref(pull_);
    pull_ = nullptr;
    if (pull_timeout_ != 0) g_source_remove(pull_timeout_);
    pull_timeout_ = 0;
}

}  // namespace orvane
