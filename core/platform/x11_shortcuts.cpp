/*
 * Turns accelerator texts into passive key grabs on the root window, and the key events that
 * follow into press and release messages. Registration parses the texts, then resolves each key to
 * a keycode and grabs it under four lock-state variants. Accepted entries sit in grabs_, which
 * lookup, release and translate() share. Grab requests run inside an ErrorTrap, since X reports
 * their failures asynchronously rather than as return values. An entry's held flag ties a release
 * to the press before it.
 */
#include "platform/x11_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/x11_keysyms.h"

namespace orvane {
namespace {

constexpr unsigned kModifierMasks = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

// Catches the X errors of the requests made while it lives instead of letting the
// process-wide handler (which may abort) see them. Pending requests are flushed first so
// only this scope's errors are caught.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        first_error_ = Success;
        previous_ = XSetErrorHandler(&ErrorTrap::record);
    }
    ~ErrorTrap() { finish(); }
    // Waits for the server's answers; returns the first error code, Success when none.
    int finish() {
        // The null check lets the destructor run after an explicit finish() without restoring the
        // handler twice. The sync has to come first, or late errors would reach the previous
        // handler.
        if (previous_ != nullptr) {
            XSync(display_, False);
            XSetErrorHandler(previous_);
            previous_ = nullptr;
        }
        return first_error_;
    }

private:
    static int record(Display*, XErrorEvent* error) {
        if (first_error_ == Success) first_error_ = error->error_code;
        return 0;
    }
    // Static because an Xlib error handler is a plain function with no user pointer. Traps
    // therefore share it and must not overlap: a new one resets it to Success.
    static inline int first_error_ = Success;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & kModControl) mask |= ControlMask;
    if (modifiers & kModAlt) mask |= Mod1Mask;
    if (modifiers & kModShift) mask |= ShiftMask;
    if (modifiers & kModSuper) mask |= Mod4Mask;
    return mask;
}

// The modifier bit Num Lock sets on this server (usually Mod2).
unsigned find_num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    // The map is eight rows of max_keypermod keycodes with 0 in unused slots, hence the test for a
    // zero num_lock. With four per row, a match at index 17 is in row 4, which gives 1 << 4 = 16,
    // Mod2Mask.
    for (int modifier = 0; map != nullptr && num_lock != 0 && modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
    }
    if (map != nullptr) XFreeModifiermap(map);
    return mask != 0 ? mask : Mod2Mask;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

X11Shortcuts::X11Shortcuts(Display* display)
    : display_(display), root_(DefaultRootWindow(display)), num_lock_mask_(find_num_lock_mask(display)) {
    // Holding a key down then gives presses without releases in between, which translate() drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
}

X11Shortcuts::~X11Shortcuts() { release_all(); }

// A passive grab matches the exact modifier state, so each lock combination needs its own. With
// Num Lock on Mod2 these are 0, 2, 16 and 18.
std::vector<unsigned> X11Shortcuts::lock_variants() const {
    return {0, LockMask, num_lock_mask_, LockMask | num_lock_mask_};
}

std::vector<X11Shortcuts::Grab>::iterator X11Shortcuts::find(const Accelerator& accelerator) {
    return std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.accelerator == accelerator; });
}

std::string X11Shortcuts::grab(const std::string& text, const Accelerator& accelerator) {
    const KeySym keysym = keysym_for_key(accelerator.key);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
    if (keycode == 0) return "no key of this keyboard gives " + quoted(accelerator.key);
    Grab entry{text, accelerator, keycode, x_modifiers(accelerator.modifiers), next_id_};
    ErrorTrap trap(display_);
    for (unsigned locks : lock_variants())
        XGrabKey(display_, keycode, entry.mask | locks, root_, True, GrabModeAsync, GrabModeAsync);
    // Copied before the ungrab() below, whose own trap resets the shared error code.
    const int error = trap.finish();
    if (error != Success) {
        ungrab(entry);  // the variants that did succeed
        if (error == BadAccess) return "the shortcut " + quoted(text) + " is already taken by another application";
        return "the shortcut " + quoted(text) + " could not be grabbed (X error " + std::to_string(error) + ")";
    }
    ++next_id_;
    grabs_.push_back(std::move(entry));
    return {};
}

// The error code is ignored here. The trap's destructor syncs, so the server has processed the
// releases by the time this returns.
void X11Shortcuts::ungrab(const Grab& grab) {
    ErrorTrap trap(display_);
    for (unsigned locks : lock_variants()) XUngrabKey(display_, grab.keycode, grab.mask | locks, root_);
}

std::string X11Shortcuts::register_all(const std::vector<std::string>& texts) {
    // Parsing and duplicate checks finish for the whole list before the first grab, so a text that
    // fails them leaves the server untouched.
    std::vector<Accelerator> parsed;
    for (const std::string& text : texts) {
        AcceleratorParse result = parse_accelerator(text);
        if (!result.accelerator) return result.error;
        const bool repeated = std::find(parsed.begin(), parsed.end(), *result.accelerator) != parsed.end();
        if (repeated || find(*result.accelerator) != grabs_.end())
            return "the shortcut " + quoted(text) + " is already registered";
        parsed.push_back(std::move(*result.accelerator));
    }
    const size_t before = grabs_.size();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (std::string failure = grab(texts[i], parsed[i]); !failure.empty()) {
            // grab() appends on success alone, so entries past the old size belong to this call.
            // With 2 before and the third text failing, size 4 shrinks back to 2.
            while (grabs_.size() > before) {
                ungrab(grabs_.back());
                grabs_.pop_back();
            }
            return failure;
        }
    }
    return {};
}

std::string X11Shortcuts::unregister_all(const std::vector<std::string>& texts) {
    std::vector<Accelerator> parsed;
    for (const std::string& text : texts) {
        AcceleratorParse result = parse_accelerator(text);
        if (!result.accelerator) return result.error;
        parsed.push_back(std::move(*result.accelerator));
    }
    for (const Accelerator& accelerator : parsed) {
        const auto it = find(accelerator);
        // Also reached when a text is repeated in the list: its first occurrence already erased
        // the entry.
        if (it == grabs_.end()) continue;
        ungrab(*it);
        grabs_.erase(it);
    }
    return {};
}

RegisteredAnswer X11Shortcuts::is_registered(const std::string& text) const {
    const AcceleratorParse result = parse_accelerator(text);
    if (!result.accelerator) return {false, result.error};
    const bool found = std::any_of(grabs_.begin(), grabs_.end(),
                                   [&](const Grab& g) { return g.accelerator == *result.accelerator; });
    return {found, {}};
}

void X11Shortcuts::release_all() {
    for (const Grab& g : grabs_) ungrab(g);
    grabs_.clear();
}

std::optional<ShortcutMessage> X11Shortcuts::translate(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
    const XKeyEvent& key = event.xkey;
    if (key.window != root_) return std::nullopt;
    if (event.type == KeyPress) {
        // Drops lock bits and mouse buttons, which the stored mask does not have. With Num Lock on
        // Mod2, Ctrl arrives as 4 | 16 = 20, and 20 & 77 leaves 4.
        const unsigned mask = key.state & kModifierMasks;
        for (Grab& g : grabs_) {
            if (g.keycode != key.keycode || g.mask != mask) continue;
            if (g.held) return std::nullopt;
            g.held = true;
            return ShortcutMessage{g.text, g.id, true};
        }
        return std::nullopt;
    }
    // The modifiers may already be up when the key is released: match the held key alone.
    for (Grab& g : grabs_) {
        if (g.keycode != key.keycode || !g.held) continue;
        g.held = false;
        return ShortcutMessage{g.text, g.id, false};
    }
    return std::nullopt;
}

}  // namespace orvane
