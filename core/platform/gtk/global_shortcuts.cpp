/*
 * Turns the page's shortcut requests into X11 key grabs, and the key events those grabs bring in
 * back into page events. start() creates the grabs and hooks a filter into GDK's event stream;
 * handle() checks a message's shape and passes its accelerator texts to the grabs; the filter
 * emits an event for what translate() recognises. The grabs pointer is the shared state: while it
 * is null, handle() refuses and stop() returns at once.
 */
#include "platform/gtk/global_shortcuts.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/x11/shortcuts.h"

namespace orvane {
namespace {

constexpr const char* kNeedsX11 =
    "global shortcuts need an X11 display, and this session has none (a Wayland session without XWayland)";

// The message's list of accelerator texts, or nothing when it is not a list of strings.
std::optional<std::vector<std::string>> text_list(const Json& message) {
    // end() stands for a missing key and for a message that is no object, so one test covers both.
    const auto it = message.is_object() ? message.find("shortcuts") : message.end();
    if (it == message.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const Json& item : *it) {
        // One item of another type rejects the whole list: ["Ctrl+A", 5] registers nothing.
        if (!item.is_string()) return std::nullopt;
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Reply done_or(const std::string& failure) { return failure.empty() ? Reply::ok() : Reply::fail(failure); }

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<std::pair<X11Shortcuts*, EventSink*>*>(data);
    const std::optional<ShortcutMessage> message = self->first->translate(*static_cast<XEvent*>(native));
    if (!message) return GDK_FILTER_CONTINUE;
    const Json payload = {{"shortcut", message->shortcut},
                          {"id", message->id},
                          {"state", message->pressed ? "Pressed" : "Released"}};
    self->second->emit(GlobalShortcuts::kEventName, payload.dump());
    return GDK_FILTER_REMOVE;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts() = default;
GlobalShortcuts::~GlobalShortcuts() { stop(); }

std::string GlobalShortcuts::start(EventSink& events) {
    events_ = &events;
    GdkDisplay* display = gdk_display_get_default();
    // No X11 display is not fatal: the window works, and each operation says why it cannot.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return {};
    grabs_ = std::make_unique<X11Shortcuts>(display);
    // GDK keeps this member's address, so it is filled before the filter is added and must stay in
    // place until stop() removes it.
    filter_data_ = {grabs_.get(), events_};
    gdk_window_add_filter(nullptr, on_x_event, &filter_data_);
    return {};
}

void GlobalShortcuts::stop() {
    if (!grabs_) return;
    // The filter goes first, since it holds a raw pointer to the grabs; removal needs the same
    // function and data as the adding.
    gdk_window_remove_filter(nullptr, on_x_event, &filter_data_);
    grabs_->release_all();
    grabs_.reset();
}

Reply GlobalShortcuts::handle(const std::string& op, const Json& message) {
    if (!grabs_) return Reply::fail(kNeedsX11);
    if (op == "shortcut.register" || op == "shortcut.unregister") {
        const auto texts = text_list(message);
        if (!texts) return Reply::fail(op + " needs \"shortcuts\": a list of accelerator texts");
        return done_or(op == "shortcut.register" ? grabs_->register_all(*texts) : grabs_->unregister_all(*texts));
    }
    if (op == "shortcut.isRegistered") {
        const auto it = message.is_object() ? message.find("shortcut") : message.end();
        if (it == message.end() || !it->is_string()) return Reply::fail(op + " needs \"shortcut\": an accelerator text");
        const RegisteredAnswer answer = grabs_->is_registered(it->get<std::string>());
        return answer.error.empty() ? Reply::ok(answer.registered) : Reply::fail(answer.error);
    }
    return Reply::fail("unknown shell message: " + op);
}

}  // namespace orvane
