#include "files/name_order.h"

#include <glib.h>

namespace orvane {

std::string name_sort_key(std::string_view utf8_name) {
    // Most names are ASCII: lower them here, locale-free, and spare the allocation in GLib.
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
    gchar* lowered = g_utf8_strdown(utf8_name.data(), static_cast<gssize>(utf8_name.size()));
    std::string out(lowered);
    g_free(lowered);
    return out;
}

bool is_own_sort_key(std::string_view utf8_name) {
    for (const char c : utf8_name) {
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
    }
    return true;
}

}  // namespace orvane
