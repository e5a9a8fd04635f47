/*
 * Sorts page messages by op: selection reads and notifications take `done` along and may answer
 * later, while the rest get their reply from handle_now before handle returns. A notification
 * click runs the other way, raising the window and then emitting an event to the page. The window
 * arrives through set_window after construction, so code that uses it tests for null first.
 */
#include "platform/gtk/shell_ops.h"

#include "base/json_text.h"
#include "platform/dbus/desktop_notifications.h"
#include "platform/gtk/clipboard.h"
#include "platform/gtk/global_shortcuts.h"
#include "platform/gtk/link_opener.h"

namespace orvane {

ShellOps::ShellOps(GlobalShortcuts& shortcuts, EventSink& events) : shortcuts_(shortcuts), events_(events) {}
// Defined here because the header only forward-declares DesktopNotifications, and unique_ptr needs
// the complete type to delete it.
ShellOps::~ShellOps() = default;

void ShellOps::handle(const std::string& op, const Json& message, Done done) {
    if (op == "selection.read") {
        read_selection(message, std::move(done));
        return;
    }
    if (op == "notify.show" || op == "notify.close") {
        notify(op, message, std::move(done));
        return;
    }
    done(handle_now(op, message));
}

Reply ShellOps::handle_now(const std::string& op, const Json& message) {
    // With the link opener off, openUrl matches no branch and ends as an unknown message.
    if (op == "openUrl" && link_opener_) {
        const std::string failure = open_link(string_member(message, "url"));
        return failure.empty() ? Reply::ok() : Reply::fail(failure);
    }
    if (op == "startDrag") {
        start_window_drag();
        return Reply::ok();
    }
    if (op == "selection.write") return write_selection(message);
    // Searching backwards from position 0 makes this a prefix test: "shortcut.x" matches,
    // "a.shortcut.x" does not.
    if (op.rfind("shortcut.", 0) == 0) return shortcuts_.handle(op, message);
    return Reply::fail("unknown shell message: " + op);
}

// The service answers later; the reply goes to the page then. Failures are plain messages.
void ShellOps::notify(const std::string& op, const Json& message, Done done) {
    // Points into `message` without copying; a missing member and one that is not a string both
    // give null.
    const auto text = [&](const char* name) -> const Json* {
        const auto it = message.is_object() ? message.find(name) : message.end();
        return it != message.end() && it->is_string() ? &*it : nullptr;
    };
    const Json* key = text("key");
    if (key == nullptr) {
        done(Reply::fail(op + " needs \"key\": the window's id"));
        return;
    }
    if (!notifications_) {
        notifications_ = std::make_unique<DesktopNotifications>([this](const std::string& k) { notification_clicked(k); });
    }
    if (op == "notify.close") {
        notifications_->close(key->get<std::string>(), std::move(done));
        return;
    }
    const Json* title = text("title");
    const Json* body = text("body");
    // The body is optional but never coerced: leaving it out shows an empty one, while "body": 5
    // is refused.
    if (title == nullptr || (body == nullptr && message.contains("body"))) {
        done(Reply::fail(op + " needs \"title\" and \"body\" as text"));
        return;
    }
    notifications_->show(key->get<std::string>(), title->get<std::string>(),
                         body != nullptr ? body->get<std::string>() : std::string(), std::move(done));
}

void ShellOps::notification_clicked(const std::string& key) {
    // Without a window the click is still reported to the page.
    if (window_ != nullptr) gtk_window_present(window_);
    events_.emit(kNotificationClicked, Json{{"key", key}}.dump());
}

void ShellOps::start_window_drag() {
    if (window_ == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    // These are root-window coordinates, which the move drag below expects, with button 1 as the
    // one held.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

}  // namespace orvane
