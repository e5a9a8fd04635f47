#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "base/event_sink.h"
#include "base/json.h"
#include "base/reply.h"

namespace orvane {

class DesktopNotifications;
class GlobalShortcuts;

// The window shell's own operations for the page, apart from commands: open a link in the
// system browser, start a window drag, read and write the X selections, global shortcuts,
// desktop notifications (a click on one raises the window and tells the page).
class ShellOps {
public:
    using Done = std::function<void(const Reply&)>;
    static constexpr const char* kNotificationClicked = "shell:notification-clicked";

    ShellOps(GlobalShortcuts& shortcuts, EventSink& events);
    ~ShellOps();

    void enable_link_opener() { link_opener_ = true; }
    bool link_opener() const { return link_opener_; }
    void set_window(GtkWindow* window) { window_ = window; }
    // Runs `op`; `done` gets its reply, at once or (a selection read) once the answer is in.
    void handle(const std::string& op, const Json& message, Done done);

private:
    Reply handle_now(const std::string& op, const Json& message);
    void start_window_drag();
    void notify(const std::string& op, const Json& message, Done done);
    void notification_clicked(const std::string& key);

    GlobalShortcuts& shortcuts_;
    EventSink& events_;
    std::unique_ptr<DesktopNotifications> notifications_;  // made on first use, on the main thread
    bool link_opener_ = false;
    GtkWindow* window_ = nullptr;
};

}  // namespace orvane
