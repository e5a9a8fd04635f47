// Accelerator texts: modifiers first, one key last, case-insensitive; everything else refused
// with a text that names the failing part.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hotkey/accelerator.h"

namespace orvane {
namespace {

// Bit flags, or-ed together in the tables below; a text without modifiers is expected to give 0,
// as for F19.
constexpr unsigned C = kModControl, A = kModAlt, S = kModShift, M = kModSuper;

// A text that must parse, with the flags and the key's canonical name expected back: "Esc" returns
// as "Escape", "Ctrl+-" as "Minus".
struct AcceptCase {
    std::string text;
    unsigned modifiers;
    std::string key;
};

// Several spellings share one flag: CommandOrControl and CmdOrCtrl give Control, Option gives Alt,
// and Super and Meta are the same. The last row shows that spaces around the names are dropped.
const AcceptCase kAccepted[] = {
    {"CommandOrControl+Shift+K", C | S, "K"},
    {"commandorcontrol+shift+k", C | S, "K"},
    {"CmdOrCtrl+Alt+Shift+K", C | A | S, "K"},
    {"Control+Option+Super+F1", C | A | M, "F1"},
    {"Ctrl+7", C, "7"},
    {"F19", 0, "F19"},
    {"f24", 0, "F24"},
    {"Alt+Space", A, "Space"},
    {"Shift+Tab", S, "Tab"},
    {"Ctrl+Return", C, "Enter"},
    {"Ctrl+Enter", C, "Enter"},
    {"Esc", 0, "Escape"},
    {"Alt+Backspace", A, "Backspace"},
    {"Ctrl+Del", C, "Delete"},
    {"Super+Insert", M, "Insert"},
    {"Meta+Home", M, "Home"},
    {"Shift+End", S, "End"},
    {"Ctrl+PageUp", C, "PageUp"},
    {"Ctrl+pagedown", C, "PageDown"},
    {"Alt+Up", A, "Up"},
    {"Alt+ArrowLeft", A, "Left"},
    {"Ctrl+Plus", C, "Plus"},
    {"Ctrl+-", C, "Minus"},
    {"Ctrl+=", C, "Equal"},
    {"Ctrl+,", C, "Comma"},
    {"Ctrl+/", C, "Slash"},
    {"Ctrl+\\", C, "Backslash"},
    {"Ctrl+`", C, "Backquote"},
    {"Ctrl+[", C, "BracketLeft"},
    {"Ctrl+Quote", C, "Quote"},
    {" Ctrl + Shift + K ", C | S, "K"},
};

TEST(Accelerator, AcceptedTextsGiveTheirModifiersAndKey) {
    for (const AcceptCase& c : kAccepted) {
        const AcceleratorParse parsed = parse_accelerator(c.text);
        // An assertion, because the lines after it dereference the result; a row that fails to
        // parse ends the test here.
        ASSERT_TRUE(parsed.accelerator.has_value()) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.accelerator->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed.accelerator->key, c.key) << c.text;
        EXPECT_EQ(parsed.error, "") << c.text;
    }
}

// The message is compared whole, so rewording one in the parser means changing its row here.
struct RefuseCase {
    std::string text;
    std::string error;
};

// Messages quote a name as the user wrote it: "Ctrl+Control+K" blames "Control", the second
// spelling of the same flag. Both 500-character rows expect the length message, so length is
// judged before the names; the second is 5 + 495 characters, and its run of "+" would otherwise be
// refused for empty names. The last row passes the length 7 (five for "Ctrl+", the NUL and "K")
// because a string built from the bare literal would stop at the NUL.
const RefuseCase kRefused[] = {
    {"", "the shortcut is empty"},
    {"   ", "the shortcut is empty"},
    {"Ctrl+Shift", "\"Shift\" is a modifier: the shortcut needs a key after it"},
    {"Alt", "\"Alt\" is a modifier: the shortcut needs a key after it"},
    {"Ctrl+K+L", "\"K\" is a key: only one key may come, and it comes last"},
    {"K+Ctrl", "\"K\" is a key: only one key may come, and it comes last"},
    {"Ctrl+Foo", "unknown key \"Foo\""},
    {"Fn", "unknown key \"Fn\""},
    {"Fn+Space", "unknown modifier \"Fn\""},
    {"Hyper+K", "unknown modifier \"Hyper\""},
    {"F0", "unknown key \"F0\""},
    {"F25", "unknown key \"F25\""},
    {"F01", "unknown key \"F01\""},
    {"Ctrl+\xC3\xA9", "unknown key \"\xC3\xA9\""},
    {"\xE2\x8C\x98+K", "unknown modifier \"\xE2\x8C\x98\""},
    {"Ctrl++", "the shortcut \"Ctrl++\" has an empty name between \"+\" signs (the plus key is written \"Plus\")"},
    {"Ctrl+", "the shortcut \"Ctrl+\" ends in \"+\" without a key (the plus key is written \"Plus\")"},
    {"+K", "the shortcut \"+K\" has an empty name between \"+\" signs (the plus key is written \"Plus\")"},
    {"Ctrl++K", "the shortcut \"Ctrl++K\" has an empty name between \"+\" signs (the plus key is written \"Plus\")"},
    {"Ctrl+Control+K", "the modifier \"Control\" is given twice"},
    {"Super+Meta+K", "the modifier \"Meta\" is given twice"},
    {"Control+Option+Super+Meta+F1", "the modifier \"Meta\" is given twice"},
    {std::string(500, 'K'), "the shortcut is too long (500 characters, at most 100)"},
    {"Ctrl+" + std::string(495, '+'), "the shortcut is too long (500 characters, at most 100)"},
    {std::string("Ctrl+\0K", 7), "unknown key \"" + std::string("\0K", 2) + "\""},
};

TEST(Accelerator, RefusedTextsNameTheFailingPart) {
    for (const RefuseCase& c : kRefused) {
        const AcceleratorParse parsed = parse_accelerator(c.text);
        EXPECT_FALSE(parsed.accelerator.has_value()) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

TEST(Accelerator, EveryKeyNameParsesAsItselfAlone) {
    const auto& names = accelerator_key_names();
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names repeat";
    // 87 names in all; adding or removing a key means updating this sum.
    EXPECT_EQ(names.size(), 26u + 10u + 24u + 22u + 5u);
    for (const std::string& name : names) {
        // Each listed name must come back unchanged, so the list holds canonical spellings and not
        // aliases such as "Esc".
        const AcceleratorParse parsed = parse_accelerator("Shift+" + name);
        ASSERT_TRUE(parsed.accelerator.has_value()) << name << ": " << parsed.error;
        EXPECT_EQ(parsed.accelerator->key, name);
    }
}

}  // namespace
}  // namespace orvane
