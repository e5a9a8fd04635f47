/*
 * Compares a URI's start with the app's origin.
 */
#include "platform/shell/app_origin.h"

namespace orvane {

bool is_app_page(std::string_view uri) {
    // Requiring the slash rejects longer hosts such as "apple".
    return uri.size() > kAppOrigin.size() && uri.substr(0, kAppOrigin.size()) == kAppOrigin &&
           uri[kAppOrigin.size()] == '/';
}

}  // namespace orvane
