#include "platform/shell/bridge_access.h"

#include "platform/shell/app_origin.h"
#include "platform/posix/random.h"

namespace orvane {
namespace {

constexpr const char* kKeyMember = "key";

// Compares without an early exit, so timing says nothing about how much of a guess was right.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

BridgeAccess::BridgeAccess(std::string key) : key_(std::move(key)) {}

BridgeAccess BridgeAccess::with_random_key() {
    UuidResult random = random_uuid_v4();
    return BridgeAccess(random.uuid.value_or(std::string()));
}

std::string BridgeAccess::page_script() const {
    // The handlers are captured before any page script runs; the object is frozen and its
    // property fixed, so page code cannot swap them. Frames and other pages never get it.
    return std::string(R"JS((function () {
  if (window.top !== window || location.protocol + "//" + location.host !== )JS") +
           Json(std::string(kAppOrigin)).dump() + R"JS() return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers) return;
  var command = handlers.orvane, shell = handlers.orvaneShell, key = )JS" +
           Json(key_).dump() + R"JS(;
  // The page's message goes inside, so none of its own members can clash with the key.
  function withKey(message) { return { key: key, message: message }; }
  Object.defineProperty(window, "orvaneBridge", {
    value: Object.freeze({
      command: function (message) { return command.postMessage(withKey(message)); },
      shell: function (message) { return shell.postMessage(withKey(message)); },
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

BridgeAccess::Admission BridgeAccess::admit(const Json& posted, std::string_view shown_uri) const {
    if (!is_app_page(shown_uri)) return {std::nullopt, "the view does not show the app's page"};
    if (key_.empty()) return {std::nullopt, "the bridge has no key"};
    if (!posted.is_object()) return {std::nullopt, "the message carries no key"};
    const auto key = posted.find(kKeyMember);
    if (key == posted.end() || !key->is_string()) return {std::nullopt, "the message carries no key"};
    if (!same_key(key->get_ref<const std::string&>(), key_)) return {std::nullopt, "the message carries a wrong key"};
    const auto message = posted.find("message");
    if (message == posted.end()) return {std::nullopt, "the key came without a message"};
    return {*message, {}};
}

}  // namespace orvane
