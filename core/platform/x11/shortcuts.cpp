#include "platform/x11/shortcuts.h"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <X11/keysym.h>

#include <algorithm>

#include "base/text.h"
#include "platform/x11/keysyms.h"

namespace orvane {
namespace {

constexpr unsigned kModifierMasks = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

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
    for (int modifier = 0; map != nullptr && num_lock != 0 && modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
    }
    if (map != nullptr) XFreeModifiermap(map);
    return mask != 0 ? mask : Mod2Mask;
}

}  // namespace

X11Shortcuts::X11Shortcuts(GdkDisplay* display)
    : gdk_display_(display),
      display_(gdk_x11_display_get_xdisplay(display)),
      root_(DefaultRootWindow(display_)),
      num_lock_mask_(find_num_lock_mask(display_)) {
    // Holding a key down then gives presses without releases in between, which translate() drops.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
}

X11Shortcuts::~X11Shortcuts() { release_all(); }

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
    if (const int error = grab_key(entry); error != Success) {
        ungrab(entry);  // the variants that did succeed
        if (error == BadAccess) return "the shortcut " + quoted(text) + " is already taken by another application";
        return "the shortcut " + quoted(text) + " could not be grabbed (X error " + std::to_string(error) + ")";
    }
    ++next_id_;
    grabs_.push_back(std::move(entry));
    return {};
}

int X11Shortcuts::grab_key(const Grab& entry) {
    // GDK's trap, not a handler of our own: the process-wide handler is GDK's to keep. Owner
    // events off: every event of the stroke, its release too, comes to the root window even
    // when one of the app's own windows has the focus.
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned locks : lock_variants())
        XGrabKey(display_, entry.keycode, entry.mask | locks, root_, False, GrabModeAsync, GrabModeAsync);
    return gdk_x11_display_error_trap_pop(gdk_display_);
}

void X11Shortcuts::ungrab(const Grab& grab) {
    if (grab.keycode == 0) return;
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned locks : lock_variants()) XUngrabKey(display_, grab.keycode, grab.mask | locks, root_);
    // Waits for the server, so the key is free for other clients once this returns.
    XSync(display_, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

void X11Shortcuts::follow_mapping(XMappingEvent& event) {
    XRefreshKeyboardMapping(&event);
    if (event.request != MappingKeyboard && event.request != MappingModifier) return;
    for (const Grab& g : grabs_) ungrab(g);  // under the lock states they were taken with
    num_lock_mask_ = find_num_lock_mask(display_);
    for (Grab& g : grabs_) {
        const KeySym keysym = keysym_for_key(g.accelerator.key);
        g.keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
        g.held = false;
        // A key the new layout lacks, or one another client took meanwhile, stays registered
        // without a grab until a later change gives it back.
        if (g.keycode != 0 && grab_key(g) != Success) {
            ungrab(g);
            g.keycode = 0;
        }
    }
}

std::string X11Shortcuts::register_all(const std::vector<std::string>& texts) {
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
    if (event.type == MappingNotify) {
        XMappingEvent mapping = event.xmapping;
        follow_mapping(mapping);
        return std::nullopt;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return std::nullopt;
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyPress) {
        if (key.window != root_) return std::nullopt;
        const unsigned mask = key.state & kModifierMasks;
        for (Grab& g : grabs_) {
            if (g.keycode != key.keycode || g.mask != mask) continue;
            if (g.held) return std::nullopt;
            g.held = true;
            return ShortcutMessage{g.text, g.id, true};
        }
        return std::nullopt;
    }
    // The modifiers may already be up when the key is released: match the held key alone, on
    // whichever window the release is reported (a grab taken elsewhere may end on the focus).
    for (Grab& g : grabs_) {
        if (g.keycode == 0 || g.keycode != key.keycode || !g.held) continue;
        g.held = false;
        return ShortcutMessage{g.text, g.id, false};
    }
    return std::nullopt;
}

}  // namespace orvane
