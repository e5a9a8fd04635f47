#pragma once
#include <string>
#include <string_view>

#include "base/event_sink.h"

namespace orvane {

// The "terminal:data" payload {"id":...,"data":...}, members in that order. `data` must be valid
// UTF-8. Built by hand because it runs once per read of every session's output.
std::string terminal_data_payload(std::string_view id, std::string_view data);
// The same payload in parts, `data` as the joinable text: output of one session in a row joins.
JoinablePayload terminal_data_parts(std::string_view id, std::string_view data);

// Appends `text` (valid UTF-8) as a JSON string literal, escaped as the core's JSON writer does.
void append_json_string(std::string& out, std::string_view text);
// The same without the quotes around it.
void append_json_string_content(std::string& out, std::string_view text);

}  // namespace orvane
