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
  function withKey(message) { return Object.assign({}, message, { key: key }); }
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

std::string BridgeAccess::refusal(const Json& message, std::string_view shown_uri) const {
    if (!is_app_page(shown_uri)) return "the view does not show the app's page";
    if (key_.empty()) return "the bridge has no key";
    if (!message.is_object()) return "the message carries no key";
    const auto key = message.find(kKeyMember);
    if (key == message.end() || !key->is_string()) return "the message carries no key";
    if (!same_key(key->get_ref<const std::string&>(), key_)) return "the message carries a wrong key";
    return {};
}

}  // namespace orvane
