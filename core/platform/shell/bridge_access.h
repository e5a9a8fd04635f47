#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace orvane {

// Who may use the command bridge: the app's own page, in its top frame, and nothing else the
// web view shows (PDFs, media, pages a link led to). WebKit does not say which document posted
// a message, so the page proves it with a key that only a script injected into the top frame of
// the app's page knows. Documents of another origin cannot read it; the navigation rules keep
// documents of the app's origin to the app's own files.
class BridgeAccess {
public:
    explicit BridgeAccess(std::string key);
    // A fresh random key; empty when the random source failed, which admits nothing.
    static BridgeAccess with_random_key();

    // Run at document start in the top frame of the app's page: `window.orvaneBridge` with
    // `command(message)` and `shell(message)`, which post `{key, message}` to the two handlers.
    std::string page_script() const;
    // The page's message out of what was posted, when it may be handled: it carries the key and
    // the view shows the app's page. Otherwise why not, for the log (never the key itself).
    struct Admission {
        std::optional<Json> message;
        std::string refusal;
    };
    Admission admit(const Json& posted, std::string_view shown_uri) const;

private:
    std::string key_;
};

}  // namespace orvane
