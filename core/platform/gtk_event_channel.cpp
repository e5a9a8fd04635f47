#include "platform/gtk_event_channel.h"

#include "app/json.h"

namespace orvane {
namespace {

// Batches stay at about this size. The page takes a batch's events one by one as its
// terminals have room, so a batch need not fit anywhere whole; this only bounds what the
// page holds while it waits.
constexpr size_t kBatchBytes = 256 << 10;
// Producers wait while this much is queued, so a flood of output cannot grow memory
// without bound; the shell then simply blocks on its terminal, as with any terminal.
constexpr size_t kQueueLimitBytes = 16 << 20;

// The page may answer with a promise: the next batch waits until it has caught up.
constexpr const char* kDeliverScript = "return window.__orvaneDeliver ? window.__orvaneDeliver(batch) : undefined;";

void delete_string(gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

EventChannel::EventChannel(WebKitWebView* view) : view_(view) { g_object_ref(view_); }

EventChannel::~EventChannel() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    drained_.notify_all();
    g_object_unref(view_);
}

std::optional<std::string> EventChannel::emit(std::string_view name, std::string payload_json) {
    std::string entry;
    entry.reserve(name.size() + payload_json.size() + 8);
    entry += '[';
    entry += Json(std::string(name)).dump();
    entry += ',';
    entry += payload_json;
    entry += ']';

    std::unique_lock lock(mutex_);
    if (closed_) return "the page is gone";
    // Never wait on the main thread: it is the one that drains the queue.
    if (g_main_context_is_owner(g_main_context_default()) == FALSE) {
        drained_.wait(lock, [this] { return closed_ || queued_bytes_ < kQueueLimitBytes; });
        if (closed_) return "the page is gone";
    }
    queued_bytes_ += entry.size();
    queue_.push_back(std::move(entry));
    if (!scheduled_) {
        scheduled_ = true;
        g_idle_add(&EventChannel::on_idle, this);
    }
    return std::nullopt;
}

gboolean EventChannel::on_idle(gpointer self) {
    static_cast<EventChannel*>(self)->deliver_next();
    return G_SOURCE_REMOVE;
}

void EventChannel::deliver_next() {
    auto* batch = new std::string("[");
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            scheduled_ = false;
            delete batch;
            return;
        }
        while (!queue_.empty() && batch->size() < kBatchBytes) {
            if (batch->size() > 1) batch->push_back(',');
            batch->append(queue_.front());
            queued_bytes_ -= queue_.front().size();
            queue_.pop_front();
        }
    }
    drained_.notify_all();
    batch->push_back(']');

    // The batch text is handed over without a copy; the variant frees it.
    GVariant* text = g_variant_new_from_data(G_VARIANT_TYPE_STRING, batch->c_str(), batch->size() + 1, TRUE,
                                             delete_string, batch);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "batch", text);
    webkit_web_view_call_async_javascript_function(view_, kDeliverScript, -1, g_variant_builder_end(&args), nullptr,
                                                   nullptr, nullptr, &EventChannel::on_delivered, this);
}

void EventChannel::on_delivered(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // A page that is loading or reloading drops the batch; later events still flow.
    if (value != nullptr) g_object_unref(value);
    if (error != nullptr) g_error_free(error);
    static_cast<EventChannel*>(self)->deliver_next();
}

}  // namespace orvane
