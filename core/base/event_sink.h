#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Where core events go: the page in the app, standard output in the headless driver.
// Callable from any thread; events of one caller arrive in the order emitted.
class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload_json` is already serialised JSON. Returns the failure message when the event was dropped.
    virtual std::optional<std::string> emit(std::string_view name, std::string payload_json) = 0;
};

}  // namespace orvane
