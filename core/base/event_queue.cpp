/*
 * Turns each event into finished JSON text on arrival, so that a batch is made by concatenation
 * alone. Streamed text is spliced into the newest entry only, which keeps the order. The byte
 * count follows every push, join and removal.
 */
#include "base/event_queue.h"

#include "base/json.h"

namespace orvane {
namespace {

std::string opening(std::string_view name) {
    std::string out = "[";
    out += Json(std::string(name)).dump();
    out += ',';
    return out;
}

}  // namespace

void EventQueue::push(std::string_view name, std::string_view payload_json) {
    Entry entry{opening(name)};
    entry.json.append(payload_json);
    entry.json.push_back(']');
    bytes_ += entry.json.size();
    entries_.push_back(std::move(entry));
}

void EventQueue::push_joinable(std::string_view name, const JoinablePayload& payload, size_t join_bytes) {
    std::string key = opening(name);
    key += payload.head;
    const size_t after_text = payload.tail.size() + 1;
    if (!entries_.empty()) {
        Entry& last = entries_.back();
        // The key is never empty, so a plain event, whose join_key is 0, cannot match and ends a
        // run of joins.
        if (last.join_key == key.size() && last.json.size() < join_bytes &&
            std::string_view(last.json).substr(0, key.size()) == key) {
            const size_t before = last.json.size();
            // With the tail "} after_text is 3, so ["o",{"d":"ab"}] is cut back to ["o",{"d":"ab
            // before the new text.
            last.json.resize(before - last.after_text);
            last.json += payload.text;
            last.json += payload.tail;
            last.json.push_back(']');
            last.after_text = after_text;
            bytes_ += last.json.size() - before;
            return;
        }
    }
    Entry entry{std::move(key)};
    // Measured before the text is added, so it covers name and head alone.
    entry.join_key = entry.json.size();
    entry.after_text = after_text;
    entry.json += payload.text;
    entry.json += payload.tail;
    entry.json.push_back(']');
    bytes_ += entry.json.size();
    entries_.push_back(std::move(entry));
}

std::string EventQueue::take_batch(size_t batch_bytes) {
    std::string batch = "[";
    // Size 1 is the bare bracket: the first event goes in however large it is.
    while (!entries_.empty() && (batch.size() == 1 || batch.size() < batch_bytes)) {
        if (batch.size() > 1) batch.push_back(',');
        batch += entries_.front().json;
        bytes_ -= entries_.front().json.size();
        entries_.pop_front();
    }
    batch.push_back(']');
    return batch;
}

void EventQueue::clear() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace orvane
