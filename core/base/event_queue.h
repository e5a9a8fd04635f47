#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "base/event_sink.h"

namespace orvane {

// Events waiting for the page, in order, each as a `["name",payload]` JSON text. Not
// thread-safe: its owner locks around it.
class EventQueue {
public:
    void push(std::string_view name, std::string_view payload_json);
    // Joins the text to the newest queued event when that one is a joinable event of the same
    // name and head that is still smaller than `join_bytes`; queues it as a new event otherwise.
    void push_joinable(std::string_view name, const JoinablePayload& payload, size_t join_bytes);
    // The oldest events, removed, as one JSON array text: whole events until it holds at least
    // `batch_bytes` (at least one event when any waits). "[]" when none waits.
    std::string take_batch(size_t batch_bytes);

    bool empty() const { return entries_.empty(); }
    size_t bytes() const { return bytes_; }
    void clear();

private:
    struct Entry {
        std::string json;
        // Length of the name and head that joinable events must share; 0 when not joinable.
        size_t join_key = 0;
        // Characters after the joinable text: the payload's tail and the closing bracket.
        size_t after_text = 0;
    };
    std::deque<Entry> entries_;
    size_t bytes_ = 0;
};

}  // namespace orvane
