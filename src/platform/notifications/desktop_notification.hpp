#pragma once
// One desktop notification, shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The service shows it with
// its own defaults: the program sets the summary and the optional body; each
// one is a notification of its own.
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::notifications {

struct DesktopNotification {
    std::string title;
    std::optional<std::string> body;  // none: the notification has no body
};

// Hands the notification to the service on the bus at `bus_address` ("unix:path=..."),
// or on the user's session bus when the address is empty. The body is sent as
// plain text: escaped when the service says it reads markup in bodies
// ("body-markup" among its capabilities), as it is otherwise. The error's
// display text when there is no bus, no service, the service refuses or its
// answer carries no notification id. Blocks for two calls (each at most a few
// seconds). Any thread; every call opens its own connection.
tl::expected<void, std::string> show(const DesktopNotification& notification, const std::string& bus_address);

}  // namespace larkspin::notifications
