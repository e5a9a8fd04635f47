#pragma once
#include <string>
#include <utility>

#include "base/json.h"

namespace orvane {

// What a command gives back across the bridge: one JSON value, or a plain message string.
class Reply {
public:
    static Reply ok(Json value = nullptr) { return Reply(true, std::move(value), {}); }
    static Reply fail(std::string message) { return Reply(false, nullptr, std::move(message)); }

    bool is_ok() const { return ok_; }
    const Json& value() const { return value_; }
    const std::string& error() const { return error_; }

private:
    Reply(bool ok, Json value, std::string error)
        : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
    bool ok_;
    Json value_;
    std::string error_;
};

}  // namespace orvane
