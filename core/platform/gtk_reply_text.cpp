/*
 * Keeps one reference to the latest message's context and builds replies in it, so a message must
 * have been remembered before the first reply.
 */
#include "platform/gtk_reply_text.h"

namespace orvane {
namespace {

JSCContext* newest_context = nullptr;

}  // namespace

void remember_message_context(JSCValue* message) {
    JSCContext* context = jsc_value_get_context(message);
    if (context == newest_context) return;
    // The message only lends its context; this reference keeps it alive afterwards.
    g_object_ref(context);
    if (newest_context != nullptr) g_object_unref(newest_context);
    newest_context = context;
}

void reply_with_text(WebKitScriptMessageReply* reply, const char* text) {
    JSCValue* value = jsc_value_new_string(newest_context, text);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace orvane
