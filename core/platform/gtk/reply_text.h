#pragma once
#include <webkit2/webkit2.h>

namespace orvane {

// The web view turns page messages into values of one shared script context, which it
// replaces after about ten seconds without messages. A reply made in any other context (an
// older one, or one of the app's own) corrupted the app's memory, so a reply is made only in
// the context of a page message at most a few seconds old. A reply due while the page has been
// silent longer (blocked in a modal prompt, say) waits for the page's next message and is made
// in its context, in the order the replies became due; the page cannot take it before then
// anyway. A running page is never silent that long: its event pull is answered empty after a
// few seconds and it asks again at once. Main thread only.

// Notes the context `message` arrived in, and makes the replies that waited for one; called
// for every page message.
void remember_message_context(JSCValue* message);

// Answers a page message with a string, now or once the page speaks again.
void reply_with_text(WebKitScriptMessageReply* reply, const char* text);

// The page's web process has ended: the replies that waited for it are for no page.
void discard_waiting_replies();

}  // namespace orvane
