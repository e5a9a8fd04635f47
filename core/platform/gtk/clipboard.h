#pragma once
#include <functional>

#include "base/json.h"
#include "base/reply.h"

namespace orvane {

// The X selections for the page, which cannot reach the primary selection on its own:
// "clipboard" (copy and paste) and "primary" (the last selected text, pasted by a middle click).
// Messages: {selection, text} to write; {selection} to read, answered with the text ("" when empty).

Reply write_selection(const Json& message);

// Answers through `done` on the main thread, once the selection's owner has sent its text.
void read_selection(const Json& message, std::function<void(const Reply&)> done);

}  // namespace orvane
