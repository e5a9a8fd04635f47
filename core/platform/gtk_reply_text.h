#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

// The web view turns page messages into values of one shared script context, which it
// replaces after about ten seconds without messages. A reply made in any other context (an
// older one, or one of the app's own) corrupted the app's memory under steady traffic, so
// replies are made in the context of the newest message. Main thread only.

// Notes the context `message` arrived in; called for every page message.
void remember_message_context(JSCValue* message);

// Answers a page message with a string, in the context of the newest message.
void reply_with_text(WebKitScriptMessageReply* reply, const char* text);

}  // namespace orvane
