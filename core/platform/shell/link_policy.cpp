/*
 * Compares the lowercased text before the first colon with a short list of schemes, so "HTTPS:"
 * passes like "https:".
 */
#include "platform/shell/link_policy.h"

#include <array>
#include <cctype>
#include <string>

namespace orvane {

bool is_openable_link(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
    for (std::string_view allowed : kAllowed) {
        // Something must follow the colon: "mailto:" has size 7 and its colon at 6, and 7 > 7
        // fails.
        if (scheme == allowed) return url.size() > colon + 1;
    }
    return false;
}

}  // namespace orvane
