/*
 * Answers page messages with strings, which need a JavaScript context to be made in. Each incoming
 * message supplies the newest context and its time; reply_with_text() answers at once while that
 * is recent, else queues the reply until the next message flushes it. The state is global and
 * unlocked, so calls must share one thread.
 */
#include "platform/gtk/reply_text.h"

#include <deque>
#include <string>
#include <utility>

#include "base/log.h"

namespace orvane {
namespace {

// Well inside the web view's ten seconds, and longer than the page's idle pull.
constexpr gint64 kFreshContextMicroseconds = 5 * G_USEC_PER_SEC;

JSCContext* newest_context = nullptr;
gint64 newest_message_time = 0;
std::deque<std::pair<WebKitScriptMessageReply*, std::string>> waiting;

void make_reply(WebKitScriptMessageReply* reply, const char* text) {
    JSCValue* value = jsc_value_new_string(newest_context, text);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace

void remember_message_context(JSCValue* message) {
    JSCContext* context = jsc_value_get_context(message);
    newest_message_time = g_get_monotonic_time();
    if (context != newest_context) {
        // The getter gives a borrowed context, so a reference is taken to keep it past this
        // message.
        g_object_ref(context);
        if (newest_context != nullptr) g_object_unref(newest_context);
        newest_context = context;
    }
    while (!waiting.empty()) {
        auto [reply, text] = std::move(waiting.front());
        waiting.pop_front();
        make_reply(reply, text.c_str());
        webkit_script_message_reply_unref(reply);
    }
}

void discard_waiting_replies() {
    for (auto& [reply, text] : waiting) webkit_script_message_reply_unref(reply);
    waiting.clear();
}

void reply_with_text(WebKitScriptMessageReply* reply, const char* text) {
    // A message 3 seconds ago counts as fresh; one 6 seconds ago does not.
    const bool fresh = newest_context != nullptr &&
                       g_get_monotonic_time() - newest_message_time <= kFreshContextMicroseconds;
    // The queue must be empty too, so that a new reply cannot overtake waiting ones.
    if (fresh && waiting.empty()) {
        make_reply(reply, text);
        return;
    }
    if (waiting.empty()) log_line("the page is silent: replies wait until it speaks again");
    waiting.emplace_back(webkit_script_message_reply_ref(reply), text);
}

}  // namespace orvane
