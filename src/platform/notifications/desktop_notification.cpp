#include "platform/notifications/desktop_notification.hpp"

#include <systemd/sd-bus.h>

#include <cstring>

#include "platform/desktop_bus/bus.hpp"

namespace larkspin::notifications {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Larkspin";
// Let the service decide how long the notification stays.
constexpr std::int32_t kServerDefaultTimeout = -1;

}  // namespace

tl::expected<void, std::string> show(const DesktopNotification& notification, const std::string& bus_address) {
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, bus_address);
    if (!bus) return tl::unexpected(bus.error());
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const std::string body = notification.body.value_or("");
    const int r = sd_bus_call_method(bus->get(), kService, kPath, kInterface, "Notify", &error, &reply,
                                     "susssasa{sv}i", kAppName, 0u, "", notification.title.c_str(), body.c_str(),
                                     0, 0, kServerDefaultTimeout);
    std::string text;
    if (r < 0) text = desktop_bus::error_text("Notify", error, r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (r < 0) return tl::unexpected(std::move(text));
    return {};
}

}  // namespace larkspin::notifications
