/*
 * Turns shortcut text into modifier bits and one canonical key name, or into a message naming the
 * part at fault. The text is split at each "+", blanks are trimmed, and the parts are read from
 * left to right: all but the last must be modifiers, and the last must be a key. Two tables map
 * the accepted spellings to bits and canonical names, and the list of key names is built from the
 * same table and function key limit that the parser uses. The parts are views into the caller's
 * text, so only the key and the messages are copied.
 */
#include "hotkey/accelerator.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/text.h"

namespace orvane {
namespace {

// Longer texts are refused before any name is read, so a refusal never echoes a huge text.
constexpr size_t kMaxTextLength = 100;
// Shared by key_of and accelerator_key_names, so the keys accepted and the keys listed stay in
// step.
constexpr int kFunctionKeys = 24;

struct Name {
    std::string_view spelling;  // compared without regard to ASCII case
    unsigned modifier;
};

// Several spellings share a bit, so "Ctrl+Control+K" is refused as giving a modifier twice.
constexpr Name kModifiers[] = {
    {"CommandOrControl", kModControl}, {"CmdOrCtrl", kModControl}, {"Control", kModControl},
    {"Ctrl", kModControl},             {"Alt", kModAlt},           {"Option", kModAlt},
    {"Shift", kModShift},              {"Super", kModSuper},       {"Meta", kModSuper},
};

// Maps an accepted spelling to the name stored in the result. Each canonical name must also stand
// as a spelling of its own, or a stored shortcut could not be parsed again.
struct KeyAlias {
    std::string_view spelling;
    std::string_view key;  // canonical name
};

// Named keys beyond letters, digits and function keys. Punctuation keys may be written as
// the character itself or by name.
constexpr KeyAlias kNamedKeys[] = {
    {"Space", "Space"},         {"Tab", "Tab"},
    {"Enter", "Enter"},         {"Return", "Enter"},
    {"Escape", "Escape"},       {"Esc", "Escape"},
    {"Backspace", "Backspace"}, {"Delete", "Delete"},
    {"Del", "Delete"},          {"Insert", "Insert"},
    {"Home", "Home"},           {"End", "End"},
    {"PageUp", "PageUp"},       {"PageDown", "PageDown"},
    {"Up", "Up"},               {"ArrowUp", "Up"},
    {"Down", "Down"},           {"ArrowDown", "Down"},
    {"Left", "Left"},           {"ArrowLeft", "Left"},
    {"Right", "Right"},         {"ArrowRight", "Right"},
    {"Plus", "Plus"},           {"Minus", "Minus"},
    {"-", "Minus"},             {"Equal", "Equal"},
    {"=", "Equal"},             {"Comma", "Comma"},
    {",", "Comma"},             {"Period", "Period"},
    {".", "Period"},            {"Slash", "Slash"},
    {"/", "Slash"},             {"Backslash", "Backslash"},
    {"\\", "Backslash"},        {"Semicolon", "Semicolon"},
    {";", "Semicolon"},         {"Quote", "Quote"},
    {"'", "Quote"},             {"Backquote", "Backquote"},
    {"`", "Backquote"},         {"BracketLeft", "BracketLeft"},
    {"[", "BracketLeft"},       {"BracketRight", "BracketRight"},
    {"]", "BracketRight"},
};

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<unsigned> modifier_of(std::string_view name) {
    for (const Name& m : kModifiers)
        if (same_name(name, m.spelling)) return m.modifier;
    return std::nullopt;
}

// The canonical name of a key: letters and digits as one upper-case character, F1 to F24,
// and the named keys above.
std::optional<std::string> key_of(std::string_view name) {
    // The casts matter: passing a negative char to these functions is undefined, and bytes of
    // UTF-8 text can be negative.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    // "f19" is read as 1, then 19, and gives "F19"; "F25" is out of range. A leading zero, as in
    // "F05", skips this branch and finds nothing in the table. At most two digits get here, so the
    // number cannot overflow.
    if (name.size() >= 2 && name.size() <= 3 && lower(name[0]) == 'f' && name[1] != '0') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= kFunctionKeys) return "F" + std::to_string(number);
        return std::nullopt;
    }
    for (const KeyAlias& alias : kNamedKeys)
        if (same_name(name, alias.spelling)) return std::string(alias.key);
    return std::nullopt;
}


AcceleratorParse refuse(std::string message) { return {std::nullopt, std::move(message)}; }

}  // namespace

const std::vector<std::string>& accelerator_key_names() {
    // Built on the first call and kept, so the returned reference stays valid until the program
    // ends.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> names;
        for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
        for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
        for (int f = 1; f <= kFunctionKeys; ++f) names.push_back("F" + std::to_string(f));
        // Aliases repeat a canonical name, as "Enter" and "Return" do, and it is listed once, in
        // table order.
        for (const KeyAlias& alias : kNamedKeys)
            if (std::find(names.begin(), names.end(), alias.key) == names.end()) names.emplace_back(alias.key);
        return names;
    }();
    return all;
}

// "CommandOrControl + Shift + k" gives the bits 1 | 4 = 5 and the key "K". A key alone, such as
// "F19", is accepted with no modifiers.
AcceleratorParse parse_accelerator(std::string_view text) {
    if (trim_blanks(text).empty()) return refuse("the shortcut is empty");
    if (text.size() > kMaxTextLength)
        return refuse("the shortcut is too long (" + std::to_string(text.size()) + " characters, at most " +
                      std::to_string(kMaxTextLength) + ")");
    std::vector<std::string_view> parts;
    // Empty parts are kept so they can be reported. "Ctrl+" gives "Ctrl" and "", which ends
    // without a key; "Ctrl++" gives "Ctrl", "" and "", and its first empty part is told as an
    // empty name between signs.
    for (size_t start = 0;;) {
        const size_t plus = text.find('+', start);
        parts.push_back(trim_blanks(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Accelerator result;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty())
            return refuse(last ? "the shortcut " + quoted(text) + " ends in \"+\" without a key (the plus key is written \"Plus\")"
                               : "the shortcut " + quoted(text) + " has an empty name between \"+\" signs (the plus key is written \"Plus\")");
        const std::optional<unsigned> modifier = modifier_of(part);
        if (last) {
            if (modifier) return refuse(quoted(part) + " is a modifier: the shortcut needs a key after it");
            std::optional<std::string> key = key_of(part);
            if (!key) return refuse("unknown key " + quoted(part));
            result.key = std::move(*key);
            break;
        }
        if (!modifier) {
            // A known key in a modifier's place, as in "K+Ctrl", gets a message about order rather
            // than one about an unknown name.
            if (key_of(part)) return refuse(quoted(part) + " is a key: only one key may come, and it comes last");
            return refuse("unknown modifier " + quoted(part));
        }
        // Compares bits, not spellings, so "Super+Meta+K" is caught too.
        if (result.modifiers & *modifier) return refuse("the modifier " + quoted(part) + " is given twice");
        result.modifiers |= *modifier;
    }
    return {std::move(result), {}};
}

}  // namespace orvane
