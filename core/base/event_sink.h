#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A payload `head + text + tail` whose `text` (the inside of a JSON string literal) continues a
// stream: two such events of the same name and head in a row mean the same as one with both
// texts joined.
struct JoinablePayload {
    std::string head;
    std::string text;
    std::string_view tail;

    std::string joined() const { return head + text + std::string(tail); }
};

// Where core events go: the page in the app, standard output in the headless driver.
// Callable from any thread; events of one caller arrive in the order emitted.
class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload_json` is already serialised JSON. Returns the failure message when the event was dropped.
    virtual std::optional<std::string> emit(std::string_view name, std::string payload_json) = 0;
    // As emit; a sink may join the text to the event before it (see JoinablePayload).
    virtual std::optional<std::string> emit_joinable(std::string_view name, JoinablePayload payload) {
        return emit(name, payload.joined());
    }
};

}  // namespace orvane
