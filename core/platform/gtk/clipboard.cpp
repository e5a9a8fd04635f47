/*
 * Writes and reads the GTK selection that a page message names. Both ways resolve the name through
 * target_of first; a write answers by its return value, a read through a callback, since the text
 * has to be asked of its owner.
 */
#include "platform/gtk/clipboard.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/json_text.h"

namespace orvane {
namespace {

// A null clipboard means that `error` holds the reason.
struct Target {
    GtkClipboard* clipboard = nullptr;
    std::string error;
};

Target target_of(const Json& message) {
    const std::string name = string_member(message, "selection");
    if (name == "clipboard") return {gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), {}};
    if (name == "primary") return {gtk_clipboard_get(GDK_SELECTION_PRIMARY), {}};
    return {nullptr, "unknown selection: \"" + name + "\" (expected \"clipboard\" or \"primary\")"};
}

}  // namespace

Reply write_selection(const Json& message) {
    const Target target = target_of(message);
    if (target.clipboard == nullptr) return Reply::fail(target.error);
    const auto text = message.find("text");
    if (text == message.end() || !text->is_string()) return Reply::fail("the selection's text must be a string");
    const std::string& value = text->get_ref<const std::string&>();
    // GTK copies the text, so the message need not outlive the call.
    gtk_clipboard_set_text(target.clipboard, value.data(), static_cast<gint>(value.size()));
    return Reply::ok();
}

void read_selection(const Json& message, std::function<void(const Reply&)> done) {
    const Target target = target_of(message);
    if (target.clipboard == nullptr) {
        // A bad name is answered at once, before read_selection returns.
        done(Reply::fail(target.error));
        return;
    }
    using Done = std::function<void(const Reply&)>;
    // The C callback carries a single pointer, so `done` moves to the heap to outlive this call.
    gtk_clipboard_request_text(
        target.clipboard,
        [](GtkClipboard*, const gchar* text, gpointer data) {
            // Takes ownership back, so the callback is freed once it has answered.
            std::unique_ptr<Done> answer(static_cast<Done*>(data));
            (*answer)(Reply::ok(Json(text != nullptr ? text : "")));
        },
        new Done(std::move(done)));
}

}  // namespace orvane
