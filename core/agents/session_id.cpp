/*
 * Judges a session id by its bytes alone, using ASCII ranges instead of the locale, so any byte
 * above 127 is refused.
 */
#include "agents/session_id.h"

namespace orvane {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_safe_session_id(std::string_view id) {
    if (id.empty() || id.size() > 128 || !is_alnum(id.front())) return false;
    for (const char c : id) {
        if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
    }
    // Single dots pass: "a.b" is accepted, "a..b" is not.
    return id.find("..") == std::string_view::npos;
}

}  // namespace orvane
