// Global shortcuts as key grabs on a real X server (a private Xvfb): every lock variant is
// grabbed and released, a key another client holds is refused without a crash, and key
// events become one press and one release.
#include <gtest/gtest.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "hotkey/accelerator.h"
#include "platform/x11/shortcuts.h"
#include "xvfb_display.h"

namespace orvane {
namespace {

using x11_testing::Connection;
using x11_testing::XvfbServer;

// Xlib passes no user data to an error handler, so the code has to travel through a global. Each
// probe resets it to Success first.
int g_probe_error = Success;
// Stands in for the handler in place during a probe, since Xlib's default one ends the process on
// a refused grab. Xlib ignores the return value.
int record_probe_error(Display*, XErrorEvent* e) {
    g_probe_error = e->error_code;
    return 0;
}

// Two clients of one server: the app side, a GDK display with the X11Shortcuts under test, and
// other_, which probes from outside which keys are held. Both connections are new for each test,
// so grabs end with them, but the server and its keyboard mapping are shared by the whole suite. A
// test that changes the mapping has to put it back.
class X11ShortcutsTest : public ::testing::Test {
protected:
    // Both settings must be in place before SetUp opens the first GDK display.
    static void SetUpTestSuite() {
        server_ = std::make_unique<XvfbServer>();
        // Once: GDK keeps each call's copy of the list for good.
        gdk_set_allowed_backends("x11");
        // GDK looks at GL when it opens a display. The LLVM-based software driver keeps a
        // one-time allocation that the leak check reports; these tests draw nothing.
        ::setenv("GALLIUM_DRIVER", "softpipe", 1);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope
        // with members that were never set.
        ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start (is it installed?)";
        // The app's connection is GDK's, as in the app: its error trap catches refused grabs.
        app_gdk_ = gdk_display_open(server_->name().c_str());
        // Grabs conflict only between different clients. A probe over the app's own connection
        // would simply succeed, so it needs a connection of its own.
        other_ = std::make_unique<Connection>(server_->name());
        ASSERT_NE(app_gdk_, nullptr);
        ASSERT_NE(other_->display, nullptr);
        app_display_ = gdk_x11_display_get_xdisplay(app_gdk_);
        shortcuts_ = std::make_unique<X11Shortcuts>(app_gdk_);
    }
    // shortcuts_ was built on app_gdk_, so it has to go while that display is still open.
    void TearDown() override {
        shortcuts_.reset();
        other_.reset();
        if (app_gdk_ != nullptr) gdk_display_close(app_gdk_);
    }

    // Gives 0 when no key produces the symbol, and XGrabKey reads 0 as AnyKey. Probes therefore
    // need symbols that the test keyboard has.
    KeyCode keycode(KeySym keysym) { return XKeysymToKeycode(other_->display, keysym); }

    // Whether the other client can grab (keysym, mask) on the root window; a successful probe
    // is released again. BadAccess means some client (here: the app) holds it.
    bool other_can_grab(KeySym keysym, unsigned mask) { return other_can_grab_code(keycode(keysym), mask); }
    // Takes a key code directly, for the layout test, where the old key no longer gives the symbol
    // it would be looked up by.
    bool other_can_grab_code(KeyCode code, unsigned mask) {
        Display* d = other_->display;
        // Lets errors of earlier requests reach the previous handler, so they are not counted
        // against this probe.
        XSync(d, False);
        g_probe_error = Success;
        // The handler belongs to the whole process, not to one display, so it is swapped in for as
        // short a time as possible and the previous one put back.
        XErrorHandler previous = XSetErrorHandler(record_probe_error);
        XGrabKey(d, code, mask, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
        // XGrabKey has no reply; a refusal arrives later as an error. The round trip brings it in
        // while record_probe_error is still installed.
        XSync(d, False);
        XSetErrorHandler(previous);
        const int error = g_probe_error;
        // A probe left in place would make the app's next registration of that key fail. It also
        // means that probing a combination other_ already holds would succeed and then release it.
        if (error == Success) XUngrabKey(d, code, mask, DefaultRootWindow(d));
        XSync(d, False);
        EXPECT_TRUE(error == Success || error == BadAccess) << "X error " << error;
        return error == Success;
    }

    // A key grab matches the exact modifier state, so each lock combination needs its own grab.
    // Ctrl+Shift is 4 + 1 = 5; with Caps Lock (2) it becomes 7, with Num Lock as Mod2 (16) it
    // becomes 21, with both 23.
    std::vector<unsigned> lock_variants() { return {0, LockMask, Mod2Mask, LockMask | Mod2Mask}; }

    static inline std::unique_ptr<XvfbServer> server_;
    GdkDisplay* app_gdk_ = nullptr;
    Display* app_display_ = nullptr;
    std::unique_ptr<Connection> other_;
    std::unique_ptr<X11Shortcuts> shortcuts_;
};

TEST_F(X11ShortcutsTest, RegisterGrabsEveryLockVariantAndUnregisterReleasesThem) {
    ASSERT_EQ(shortcuts_->register_all({"CommandOrControl+Shift+K"}), "");
    for (unsigned locks : lock_variants())
        EXPECT_FALSE(other_can_grab(XK_k, ControlMask | ShiftMask | locks)) << "locks " << locks;
    // Shows that the grab names its modifiers rather than using AnyModifier.
    EXPECT_TRUE(other_can_grab(XK_k, ControlMask)) << "only the registered modifiers are grabbed";
    // Registered, queried and later unregistered under three spellings: shortcuts are matched by
    // their parsed key and modifiers, not by their text.
    EXPECT_TRUE(shortcuts_->is_registered("ctrl+shift+k").registered);

    ASSERT_EQ(shortcuts_->unregister_all({"Control+Shift+K"}), "");
    for (unsigned locks : lock_variants()) EXPECT_TRUE(other_can_grab(XK_k, ControlMask | ShiftMask | locks));
    EXPECT_FALSE(shortcuts_->is_registered("CommandOrControl+Shift+K").registered);
}

// F13 to F24 have no key on many keyboards (Xvfb's among them): those are refused by name.
TEST_F(X11ShortcutsTest, EveryKeyNameIsGrabbedOrRefusedForWantOfAKey) {
    // Nothing is unregistered inside the loop, so the accepted names pile up until release_all.
    // Two names that meant the same shortcut would show up as "already registered".
    for (const std::string& key : accelerator_key_names()) {
        const std::string text = "Ctrl+Alt+Shift+Super+" + key;
        const std::string failure = shortcuts_->register_all({text});
        // With the length fixed at three, comparing text gives the numeric order; "F1" to "F9" are
        // ruled out by their length.
        const bool high_function_key = key.size() == 3 && key[0] == 'F' && key >= "F13" && key <= "F24";
        // The function key symbols are consecutive, so "F13" gives XK_F1 + 13 - 1, which is
        // XK_F13. On a keyboard that has the key, the name must be accepted like the others.
        if (high_function_key && XKeysymToKeycode(other_->display, XK_F1 + std::stoi(key.substr(1)) - 1) == 0) {
            EXPECT_EQ(failure, "no key of this keyboard gives \"" + key + "\"");
            EXPECT_FALSE(shortcuts_->is_registered(text).registered);
        } else {
            EXPECT_EQ(failure, "") << text;
            EXPECT_TRUE(shortcuts_->is_registered(text).registered) << text;
        }
    }
    shortcuts_->release_all();
    EXPECT_TRUE(other_can_grab(XK_F12, ControlMask | Mod1Mask | ShiftMask | Mod4Mask));
}

TEST_F(X11ShortcutsTest, AKeyAnotherClientHoldsIsRefusedAndTheWholeCallLeavesNoGrab) {
    Display* d = other_->display;
    // Only the no-locks variant is held elsewhere: the app's other variants must not stay behind.
    XGrabKey(d, keycode(XK_j), ControlMask | Mod1Mask, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
    // Requests on two connections have no fixed order between them. The round trip makes sure this
    // grab is in place before the app tries for the key.
    XSync(d, False);

    // H comes first and is free, so refusing J must also undo a registration that could have
    // succeeded by itself.
    EXPECT_EQ(shortcuts_->register_all({"Ctrl+Alt+H", "Ctrl+Alt+J"}),
              "the shortcut \"Ctrl+Alt+J\" is already taken by another application");
    EXPECT_FALSE(shortcuts_->is_registered("Ctrl+Alt+H").registered);
    EXPECT_FALSE(shortcuts_->is_registered("Ctrl+Alt+J").registered);
    // A client may grab its own key again, so the probes of J mean something only after other_ has
    // let go. The last registration needs the key free as well.
    XUngrabKey(d, keycode(XK_j), ControlMask | Mod1Mask, DefaultRootWindow(d));
    XSync(d, False);
    for (unsigned locks : lock_variants()) {
        EXPECT_TRUE(other_can_grab(XK_h, ControlMask | Mod1Mask | locks)) << "locks " << locks;
        EXPECT_TRUE(other_can_grab(XK_j, ControlMask | Mod1Mask | locks)) << "locks " << locks;
    }
    EXPECT_EQ(shortcuts_->register_all({"Ctrl+Alt+J"}), "") << "free again once the other client let go";
}

TEST_F(X11ShortcutsTest, BadTextsAreRefusedAsPlainTextAndGrabNothing) {
    const std::string texts[] = {"",       "Ctrl+Shift", "Ctrl+K+L", "Ctrl+Foo", std::string(500, 'K'),
                                 "Ctrl+\xC3\xA9", "Ctrl++", "Ctrl+Shift+", "Fn", "Fn+Space"};
    for (const std::string& text : texts) {
        // Taking the expected text from the parser checks that its message is passed on unchanged,
        // without fixing the wording here.
        const std::string expected = parse_accelerator(text).error;
        // If a text were valid, the empty expected string would look the same as success in the
        // checks below.
        ASSERT_FALSE(expected.empty()) << text;
        EXPECT_EQ(shortcuts_->register_all({text}), expected) << text;
        // The good shortcut stands in front of the bad one, so handling the list entry by entry
        // without undoing would leave Ctrl+Alt+L grabbed. The probes after the loop look for that.
        EXPECT_EQ(shortcuts_->register_all({"Ctrl+Alt+L", text}), expected) << "nothing of a list with " << text;
        EXPECT_EQ(shortcuts_->unregister_all({text}), expected) << text;
        EXPECT_EQ(shortcuts_->is_registered(text).error, expected) << text;
    }
    for (unsigned mask : {ControlMask, ControlMask | ShiftMask, ControlMask | Mod1Mask})
        for (KeySym keysym : {XK_k, XK_l, XK_plus, XK_equal}) EXPECT_TRUE(other_can_grab(keysym, mask));
}

TEST_F(X11ShortcutsTest, RegisteringTheSameShortcutTwiceIsRefused) {
    ASSERT_EQ(shortcuts_->register_all({"CommandOrControl+Shift+K"}), "");
    // The message quotes the spelling of the refused call, not the one first registered.
    EXPECT_EQ(shortcuts_->register_all({"Ctrl+Shift+K"}), "the shortcut \"Ctrl+Shift+K\" is already registered");
    // A repeat inside a single list is refused too, and takes the first "Alt+1" down with it, as
    // the next check shows.
    EXPECT_EQ(shortcuts_->register_all({"Alt+1", "alt+1"}), "the shortcut \"alt+1\" is already registered");
    EXPECT_FALSE(shortcuts_->is_registered("Alt+1").registered);
    EXPECT_EQ(shortcuts_->unregister_all({"Alt+2"}), "") << "a shortcut that is not registered is no error";
    // The refused calls above must not have disturbed the earlier registration.
    EXPECT_TRUE(shortcuts_->is_registered("CommandOrControl+Shift+K").registered);
}

TEST_F(X11ShortcutsTest, DestroyingTheFacilityReleasesEveryGrab) {
    ASSERT_EQ(shortcuts_->register_all({"Super+F12", "Alt+Shift+Space"}), "");
    // Without this, the checks after the reset would also pass if nothing had ever been grabbed.
    EXPECT_FALSE(other_can_grab(XK_F12, Mod4Mask | LockMask));
    shortcuts_.reset();
    // Xlib may still hold the release requests in its buffer. They have to reach the server before
    // the other client probes, and the connection is still open, so it is not its closing that
    // frees the keys.
    XSync(app_display_, False);
    for (unsigned locks : lock_variants()) {
        EXPECT_TRUE(other_can_grab(XK_F12, Mod4Mask | locks));
        EXPECT_TRUE(other_can_grab(XK_space, Mod1Mask | ShiftMask | locks));
    }
}

// Builds the event in memory for translate() without sending it to the server. A window of 0,
// which is never a real window, selects the root window.
XEvent key_event(Display* d, int type, KeyCode code, unsigned state, Window window = 0) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = d;
    event.xkey.window = window != 0 ? window : DefaultRootWindow(d);
    event.xkey.keycode = code;
    event.xkey.state = state;
    return event;
}

TEST_F(X11ShortcutsTest, KeyEventsGiveOnePressAndOneReleaseOfTheMatchingShortcut) {
    ASSERT_EQ(shortcuts_->register_all({"CommandOrControl+Shift+K", "F12"}), "");
    Display* d = app_display_;
    const KeyCode k = keycode(XK_k), f12 = keycode(XK_F12);
    const unsigned ctrl_shift = ControlMask | ShiftMask;
    struct Step {
        XEvent event;
        std::optional<std::string> shortcut;  // expected message, if any
        bool pressed;
    };
    // translate() remembers which shortcut is held, so these steps form one sequence and cannot be
    // reordered freely. The third release-related rule shows in the fourth step: a release with
    // state 0 still ends the shortcut, because the modifiers may go up first. Of the twelve steps
    // six give a message, four for K and two for F12.
    const std::vector<Step> steps = {
        {key_event(d, KeyPress, k, ctrl_shift), "CommandOrControl+Shift+K", true},
        {key_event(d, KeyPress, k, ctrl_shift), std::nullopt, false},  // auto-repeat
        {key_event(d, KeyPress, k, ctrl_shift), std::nullopt, false},
        {key_event(d, KeyRelease, k, 0), "CommandOrControl+Shift+K", false},  // modifiers already up
        {key_event(d, KeyRelease, k, ctrl_shift), std::nullopt, false},       // not held any more
        {key_event(d, KeyPress, k, ctrl_shift | LockMask | Mod2Mask), "CommandOrControl+Shift+K", true},
        {key_event(d, KeyRelease, k, ctrl_shift | LockMask | Mod2Mask), "CommandOrControl+Shift+K", false},
        {key_event(d, KeyPress, k, ControlMask), std::nullopt, false},  // other modifiers
        {key_event(d, KeyPress, k, ctrl_shift | Mod1Mask), std::nullopt, false},
        {key_event(d, KeyPress, k, ctrl_shift, 12345), std::nullopt, false},  // not the root window
        {key_event(d, KeyPress, f12, Mod2Mask), "F12", true},
        {key_event(d, KeyRelease, f12, Mod2Mask), "F12", false},
    };
    int64_t first_id = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::optional<ShortcutMessage> message = shortcuts_->translate(steps[i].event);
        // ASSERT rather than EXPECT: after one wrong step the held state is off and the later
        // results would mean nothing.
        ASSERT_EQ(message.has_value(), steps[i].shortcut.has_value()) << "step " << i;
        if (!message) continue;
        EXPECT_EQ(message->shortcut, *steps[i].shortcut) << "step " << i;
        EXPECT_EQ(message->pressed, steps[i].pressed) << "step " << i;
        if (message->shortcut == "CommandOrControl+Shift+K") {
            // 0 means that no id has been seen yet. The K steps come before the F12 ones, so the
            // id is known by the time F12's is compared with it.
            if (first_id == 0) first_id = message->id;
            EXPECT_EQ(message->id, first_id) << "one id for a registration";
        } else {
            EXPECT_NE(message->id, first_id);
        }
    }
}

// The messages the app's connection gives until `count` have come (or `timeout` passed), and
// whatever else is there right after.
std::vector<ShortcutMessage> receive(Display* d, X11Shortcuts& shortcuts, size_t count, std::chrono::seconds timeout) {
    std::vector<ShortcutMessage> messages;
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The round trip brings in the events the server has produced so far, and asking XPending
    // first keeps XNextEvent from blocking. Every event goes to translate(), not just key events,
    // so that it also learns of a changed keyboard mapping.
    auto take_pending = [&] {
        XSync(d, False);
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (auto message = shortcuts.translate(event)) messages.push_back(*message);
        }
    };
    // With a count of 0 this loop is skipped, and the call just hands over what is pending now.
    while (messages.size() < count && std::chrono::steady_clock::now() < end) {
        take_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more round after the count is reached, so surplus messages make the result too long and
    // fail the callers' exact size checks.
    take_pending();
    return messages;
}

TEST_F(X11ShortcutsTest, KeysTypedByAnotherClientReachTheGrabUnderNumLock) {
    ASSERT_EQ(shortcuts_->register_all({"Ctrl+Shift+K"}), "");
    Display* d = other_->display;
    int event_base, error_base, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &event_base, &error_base, &major, &minor));
    // Presses the keys in the order given and releases them in reverse, as a hand would. XTest
    // events pass through the server like real typing, so they update the modifier state and set
    // off grabs.
    auto type = [&](std::initializer_list<KeySym> keys) {
        for (KeySym key : keys) XTestFakeKeyEvent(d, keycode(key), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(d, keycode(*it), False, CurrentTime);
        XSync(d, False);
    };
    type({XK_Num_Lock});  // Num Lock on for what follows
    type({XK_Control_L, XK_Shift_L, XK_k});
    // Num Lock toggles, so a second stroke turns it off again for the tests that follow on the
    // same server.
    type({XK_Num_Lock});
    const std::vector<ShortcutMessage> messages = receive(app_display_, *shortcuts_, 2, std::chrono::seconds(5));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].shortcut, "Ctrl+Shift+K");
    EXPECT_TRUE(messages[0].pressed);
    EXPECT_FALSE(messages[1].pressed);
}

// Types Ctrl+Shift+K `strokes` times through XTest on `d`, with `k` as the K key.
void type_ctrl_shift_k(Display* d, KeyCode k, int strokes) {
    // K is passed in as a key code because the layout test types it on another key; the modifiers
    // are looked up, since their keys stay put.
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L);
    for (int i = 0; i < strokes; ++i) {
        for (KeyCode code : {ctrl, shift, k}) XTestFakeKeyEvent(d, code, True, CurrentTime);
        // K goes up first, while both modifiers are still down.
        for (KeyCode code : {k, shift, ctrl}) XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
    }
}

void expect_strokes(const std::vector<ShortcutMessage>& messages, size_t strokes) {
    // Stops this helper on a wrong count, though not the test that called it. Five strokes have to
    // give ten messages, with presses at even positions and releases at odd ones.
    ASSERT_EQ(messages.size(), strokes * 2);
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].shortcut, "Ctrl+Shift+K") << "message " << i;
        EXPECT_EQ(messages[i].pressed, i % 2 == 0) << "message " << i;
    }
}

TEST_F(X11ShortcutsTest, EveryStrokeGivesOnePressAndOneReleaseWhileTheAppsOwnWindowHasTheFocus) {
    ASSERT_EQ(shortcuts_->register_all({"Ctrl+Shift+K"}), "");
    Display* d = app_display_;
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
    // The window asks for key events itself, so a stroke that arrived both through the grab and as
    // ordinary input would show up as surplus messages.
    XSelectInput(d, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, window);
    // XSetInputFocus fails with BadMatch on a window that is not viewable, so the focus has to
    // wait for the map to take effect.
    for (XEvent event; !XCheckTypedWindowEvent(d, window, MapNotify, &event);) XSync(d, False);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    type_ctrl_shift_k(other_->display, keycode(XK_k), 5);
    expect_strokes(receive(d, *shortcuts_, 10, std::chrono::seconds(5)), 5);
    XDestroyWindow(d, window);
    XSync(d, False);
}

TEST_F(X11ShortcutsTest, AKeyboardLayoutChangeMovesTheGrabToTheKeyThatNowGivesTheShortcut) {
    ASSERT_EQ(shortcuts_->register_all({"Ctrl+Shift+K"}), "");
    Display* d = other_->display;
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    KeyCode spare = 0;
    // Searches from the top for a key whose first symbol is empty. X key codes start at 8, so 0
    // can mean that none was found.
    for (int code = max_code; code >= min_code && spare == 0; --code) {
        if (XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0) == NoSymbol) spare = static_cast<KeyCode>(code);
    }
    ASSERT_NE(spare, 0) << "the test keyboard has no unused key";
    // Has to be read before the mapping changes, as K will then lead to the spare key.
    const KeyCode old_k = keycode(XK_k);
    // The new layout: K moves to the spare key, and the old key gives nothing.
    auto map = [&](KeyCode code, KeySym lower, KeySym upper) {
        KeySym syms[2] = {lower, upper};
        XChangeKeyboardMapping(d, code, 2, syms, 1);
        XSync(d, False);
    };
    // The two symbols are the plain and the shifted one.
    map(spare, XK_k, XK_K);
    map(old_k, NoSymbol, NoSymbol);
    // The app sees the change when it next reads its events.
    receive(app_display_, *shortcuts_, 0, std::chrono::seconds(1));
    // The probes are stored rather than checked on the spot, and run after the app has handled the
    // change but before the old layout returns and the grab moves back.
    const bool old_key_free = other_can_grab_code(old_k, ControlMask | ShiftMask);
    const bool spare_key_free = other_can_grab_code(spare, ControlMask | ShiftMask);
    type_ctrl_shift_k(d, spare, 2);
    // The messages have to be collected while the new layout still holds, as restoring it moves
    // the grab away from the spare key.
    const std::vector<ShortcutMessage> messages = receive(app_display_, *shortcuts_, 4, std::chrono::seconds(5));
    // The old layout again, before anything is asserted: the server outlives this test.
    map(old_k, XK_k, XK_K);
    map(spare, NoSymbol, NoSymbol);
    // Gives the app the chance to move its grab back, which the last probe and stroke rely on.
    receive(app_display_, *shortcuts_, 0, std::chrono::seconds(1));
    EXPECT_TRUE(old_key_free) << "the grab left the key that no longer gives K";
    EXPECT_FALSE(spare_key_free) << "the grab moved to the key that gives K now";
    expect_strokes(messages, 2);
    EXPECT_FALSE(other_can_grab(XK_k, ControlMask | ShiftMask)) << "and back again";
    // The probe above shows that the key is held; this stroke shows that its events are also
    // translated again, giving one press and one release.
    type_ctrl_shift_k(d, old_k, 1);
    expect_strokes(receive(app_display_, *shortcuts_, 2, std::chrono::seconds(5)), 1);
}

}  // namespace
}  // namespace orvane
