#pragma once
#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hotkey/accelerator.h"

namespace orvane {

// One press or release of a registered shortcut, under the text it was registered with.
struct ShortcutMessage {
    std::string shortcut;
    int64_t id;
    bool pressed;
};

// Whether a text is registered, or why the question has no answer.
struct RegisteredAnswer {
    bool registered = false;
    std::string error;
};

// System-wide shortcuts as passive key grabs on the root window of one X display. Each
// shortcut is grabbed under every Caps Lock / Num Lock state, so it fires whatever their
// state and whichever window has the focus. The grabs follow changes of the keyboard's layout.
// Main thread only (the display's thread).
class X11Shortcuts {
public:
    explicit X11Shortcuts(GdkDisplay* display);  // an X11 display; not owned, must outlive this
    ~X11Shortcuts();                          // releases every grab
    X11Shortcuts(const X11Shortcuts&) = delete;
    X11Shortcuts& operator=(const X11Shortcuts&) = delete;

    // All or nothing: a failure releases what this call grabbed. Empty on success.
    std::string register_all(const std::vector<std::string>& texts);
    // Releases each text's grab; a text that parses but is not registered is no error.
    std::string unregister_all(const std::vector<std::string>& texts);
    RegisteredAnswer is_registered(const std::string& text) const;
    void release_all();

    // The message for a key event of a registered shortcut, if it is one. A press while
    // the key is already down (auto-repeat) gives nothing. A keyboard mapping change grabs
    // every shortcut again under the keys that now give it.
    std::optional<ShortcutMessage> translate(const XEvent& event);

private:
    struct Grab {
        std::string text;
        Accelerator accelerator;
        KeyCode keycode;
        unsigned mask;  // X modifier mask, without lock bits
        int64_t id;
        bool held = false;
    };

    std::string grab(const std::string& text, const Accelerator& accelerator);
    // Grabs `entry`'s key under every lock state; the X error code, Success when all took.
    int grab_key(const Grab& entry);
    void ungrab(const Grab& grab);
    void follow_mapping(XMappingEvent& event);
    std::vector<unsigned> lock_variants() const;
    std::vector<Grab>::iterator find(const Accelerator& accelerator);

    GdkDisplay* gdk_display_;
    Display* display_;
    Window root_;
    unsigned num_lock_mask_;
    std::vector<Grab> grabs_;
    int64_t next_id_ = 1;
};

}  // namespace orvane
