#include "files/name_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane {

std::string name_sort_key(std::string_view utf8_name) {
    // Most names are ASCII: lower them here and spare the conversion to UTF-16 and back.
    std::string key(utf8_name);
    bool ascii = true;
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return key;
    // The root locale gives Unicode's own full lower-case mapping, final sigma included, with
    // no language's tailoring.
    icu::UnicodeString name =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8_name.data(), static_cast<int32_t>(utf8_name.size())));
    key.clear();
    name.toLower(icu::Locale::getRoot()).toUTF8String(key);
    return key;
}

bool is_own_sort_key(std::string_view utf8_name) {
    for (const char c : utf8_name) {
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
    }
    return true;
}

}  // namespace orvane
