#pragma once
// One desktop notification, shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The service shows it with
// its own defaults: the program sets only the summary and the optional body.
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::notifications {

struct DesktopNotification {
    std::string title;
    std::optional<std::string> body;  // none: the notification has no body
};

// Hands the notification to the service on the bus at `bus_address` ("unix:path=..."),
// or on the user's session bus when the address is empty. Blocks for the one call
// (at most a few seconds); the error's display text when there is no bus, no
// service or the service refuses. Any thread; every call opens its own connection.
tl::expected<void, std::string> show(const DesktopNotification& notification, const std::string& bus_address);

}  // namespace larkspin::notifications
