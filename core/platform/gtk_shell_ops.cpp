/*
 * Answers the page's shell messages by op. Only a selection read carries `done` away to be called
 * later; handle_now computes the other replies, and `done` gets them before handle returns.
 */
#include "platform/gtk_shell_ops.h"

#include "base/json_text.h"
#include "platform/gtk_clipboard.h"
#include "platform/gtk_global_shortcuts.h"
#include "platform/gtk_link_opener.h"

namespace orvane {

ShellOps::ShellOps(GlobalShortcuts& shortcuts) : shortcuts_(shortcuts) {}

void ShellOps::handle(const std::string& op, const Json& message, Done done) {
    if (op == "selection.read") {
        read_selection(message, std::move(done));
        return;
    }
    done(handle_now(op, message));
}

Reply ShellOps::handle_now(const std::string& op, const Json& message) {
    if (op == "openUrl" && link_opener_) {
        // An empty string from open_link means success; other text becomes the error reply.
        const std::string failure = open_link(string_member(message, "url"));
        return failure.empty() ? Reply::ok() : Reply::fail(failure);
    }
    if (op == "startDrag") {
        start_window_drag();
        return Reply::ok();
    }
    if (op == "selection.write") return write_selection(message);
    // Compares only at position 0, so the whole "shortcut." family goes to one handler, which
    // receives the full op.
    if (op.rfind("shortcut.", 0) == 0) return shortcuts_.handle(op, message);
    return Reply::fail("unknown shell message: " + op);
}

void ShellOps::start_window_drag() {
    // A drag without a window or pointer does nothing, and the page still gets an ok reply.
    if (window_ == nullptr) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

}  // namespace orvane
