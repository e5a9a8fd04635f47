/*
 * Maps a key name to an X keysym by arithmetic for single letters, digits and function keys, and
 * by a linear, case-sensitive table search for the rest.
 */
#include "platform/x11/keysyms.h"

#include <X11/keysym.h>

namespace orvane {
namespace {

struct NamedKeysym {
    std::string_view key;
    KeySym keysym;
};

// A name of two or more characters that begins with F would never be found here: keysym_for_key
// settles those before it searches the table.
constexpr NamedKeysym kNamed[] = {
    {"Space", XK_space},         {"Tab", XK_Tab},
    {"Enter", XK_Return},        {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace}, {"Delete", XK_Delete},
    {"Insert", XK_Insert},       {"Home", XK_Home},
    {"End", XK_End},             {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},  {"Up", XK_Up},
    {"Down", XK_Down},           {"Left", XK_Left},
    {"Right", XK_Right},         {"Plus", XK_plus},
    {"Minus", XK_minus},         {"Equal", XK_equal},
    {"Comma", XK_comma},         {"Period", XK_period},
    {"Slash", XK_slash},         {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon}, {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},     {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
};

}  // namespace

KeySym keysym_for_key(std::string_view key) {
    // Letters use the lower-case keysym: that is the one a key's first level produces.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
    // The length test leaves a lone F to the letter case above. F12 gives 12 and so XK_F1 + 11;
    // F0, F36 and Foo give NoSymbol.
    if (key.size() >= 2 && key[0] == 'F') {
        int number = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return NoSymbol;
            number = number * 10 + (c - '0');
        }
        return number >= 1 && number <= 35 ? XK_F1 + (number - 1) : NoSymbol;
    }
    for (const NamedKeysym& named : kNamed)
        if (named.key == key) return named.keysym;
    return NoSymbol;
}

}  // namespace orvane
