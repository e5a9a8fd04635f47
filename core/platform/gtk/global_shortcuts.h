#pragma once
#include <memory>
#include <string>
#include <utility>

#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"

namespace orvane {

class X11Shortcuts;

// System-wide accelerators for the page: register, unregister and is-registered over X11
// key grabs on GDK's display. Each press and release of a registered accelerator goes to the
// page as one "shell:global-shortcut" event with the text as registered, the registration's
// id and "Pressed" or "Released". Without an X11 display every operation is refused.
class GlobalShortcuts {
public:
    static constexpr const char* kEventName = "shell:global-shortcut";

    GlobalShortcuts();
    ~GlobalShortcuts();
    // Called by the start-up hook, after GTK is up; an error here stops the application.
    std::string start(EventSink& events);
    Reply handle(const std::string& op, const Json& message);
    // Releases every grab; called when the event loop has ended.
    void stop();

private:
    std::unique_ptr<X11Shortcuts> grabs_;
    EventSink* events_ = nullptr;
    std::pair<X11Shortcuts*, EventSink*> filter_data_{};  // what the X event filter sees
};

}  // namespace orvane
