// Test helper: a second X client that tries to grab one key combination on the root window
// of $DISPLAY under every Caps Lock / Num Lock state, then lets go. Prints "free" when every
// grab succeeded, "taken" when some other client holds one (BadAccess).
//   x11-grab-probe KEYSYM [ctrl] [shift] [alt] [super]      e.g.  x11-grab-probe k ctrl shift
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kLockStates[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};  // none, Caps, Num, both

int g_error = Success;
int record(Display*, XErrorEvent* error) {
    if (g_error == Success) g_error = error->error_code;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KEYSYM [ctrl] [shift] [alt] [super]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const KeySym keysym = XStringToKeysym(argv[1]);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        std::fprintf(stderr, "no key for %s\n", argv[1]);
        return 2;
    }
    unsigned mask = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "ctrl") == 0) mask |= ControlMask;
        else if (std::strcmp(argv[i], "shift") == 0) mask |= ShiftMask;
        else if (std::strcmp(argv[i], "alt") == 0) mask |= Mod1Mask;
        else if (std::strcmp(argv[i], "super") == 0) mask |= Mod4Mask;
    }
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(record);
    for (unsigned locks : kLockStates)
        XGrabKey(display, keycode, mask | locks, root, True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    const bool free = g_error == Success;
    for (unsigned locks : kLockStates)
        XUngrabKey(display, keycode, mask | locks, root);
    XSync(display, False);
    XCloseDisplay(display);
    std::puts(free ? "free" : "taken");
    return g_error == Success || g_error == BadAccess ? 0 : 1;
}
