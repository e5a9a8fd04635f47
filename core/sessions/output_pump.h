#pragma once
#include <string>

#include "base/event_sink.h"
#include "platform/posix/pty.h"

namespace orvane {

// A session's output loop: reads up to 8192 bytes at a time, converts each read to UTF-8 (U+FFFD
// for what is invalid; a character cut short by the read's end waits for the rest of it in the
// next read), logs it and emits it as one "terminal:data" event, until the
// output ends or the terminal is released. A failed emit is logged and reading goes on. When the
// output ends because the program exited, one "terminal:exit" event {"id", "code"} follows (code:
// the exit code, or 128 + the signal that ended it); a shell that was hung up on (closed) ends
// without one.
void run_output_pump(PtyReader& reader, const std::string& id, EventSink& events);

// Runs the loop on a detached thread that owns `reader` and a copy of `id`; `events` must outlive
// it. Throws std::system_error when no thread can be started.
void start_output_thread(PtyReader reader, std::string id, EventSink& events);

}  // namespace orvane
