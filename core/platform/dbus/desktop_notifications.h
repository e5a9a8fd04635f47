#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/reply.h"

namespace orvane {

// Desktop notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), over GIO alone. Each key (a window id) has at most one notification at a
// time: a new one replaces it. Calls go out one at a time, in order, without blocking: the bus
// connection is made on a worker thread and every call is asynchronous. Everything, the replies
// and the click callback included, runs on the thread whose default main context was current when
// the object was made.
class DesktopNotifications {
public:
    using Done = std::function<void(const Reply&)>;
    using Clicked = std::function<void(const std::string& key)>;

    static constexpr std::size_t kTextLimit = 200;  // characters, for the title and the body
    static constexpr std::size_t kKeyLimit = 256;   // bytes
    static constexpr const char* kNoService = "no desktop notification service on the session bus";

    explicit DesktopNotifications(Clicked clicked);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows (or replaces) the key's notification; `done` gets nothing, or the failure message.
    void show(const std::string& key, const std::string& title, const std::string& body, Done done);
    // Closes the key's notification; nothing to close is no failure.
    void close(const std::string& key, Done done);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Text as the service shows it: valid UTF-8, control characters removed (line breaks and tabs
// become spaces), at most `limit` characters.
std::string notification_plain_text(std::string_view text, std::size_t limit = DesktopNotifications::kTextLimit);
// The body as sent: the plain text with markup escaped, since the protocol reads markup there.
std::string notification_body(std::string_view text);

}  // namespace orvane
