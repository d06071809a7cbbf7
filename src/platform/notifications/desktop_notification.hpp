#pragma once
// One desktop notification, shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). The service shows it with
// its own defaults: the program sets the summary, the optional body and which
// earlier notification it takes the place of.
#include <cstdint>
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
// ("body-markup" among its capabilities), as it is otherwise. Answers the id the
// service gave the notification; the error's display text when there is no bus,
// no service or the service refuses. Blocks for two calls (each at most a few
// seconds). Any thread; every call opens its own connection.
tl::expected<std::uint32_t, std::string> show(const DesktopNotification& notification, const std::string& bus_address);

}  // namespace larkspin::notifications
