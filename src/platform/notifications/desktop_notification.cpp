#include "platform/notifications/desktop_notification.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/markup.hpp"
#include "platform/desktop_bus/bus.hpp"

namespace larkspin::notifications {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Larkspin";
constexpr const char* kBodyMarkup = "body-markup";
// Let the service decide how long the notification stays.
constexpr std::int32_t kServerDefaultTimeout = -1;

// Whether the service reads the body as markup. A service that cannot say is
// taken to read plain text, as the protocol's baseline has it.
bool reads_body_markup(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    bool markup = false;
    if (sd_bus_call_method(bus, kService, kPath, kInterface, "GetCapabilities", &error, &reply, "") >= 0) {
        char** capabilities = nullptr;
        if (sd_bus_message_read_strv(reply, &capabilities) >= 0 && capabilities) {
            for (char** c = capabilities; *c; ++c) {
                markup = markup || std::strcmp(*c, kBodyMarkup) == 0;
                std::free(*c);
            }
            std::free(capabilities);
        }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return markup;
}

}  // namespace

tl::expected<void, std::string> show(const DesktopNotification& notification, const std::string& bus_address) {
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, bus_address);
    if (!bus) return tl::unexpected(bus.error());
    std::string body = notification.body.value_or("");
    // A tag's text is the user's, never markup: "<a href>" in an artist's name
    // must not become a link, nor "&" vanish as a broken reference.
    if (!body.empty() && reads_body_markup(bus->get())) body = markup::escape_entities(body);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A replaced id of 0: every notification is one of its own.
    int r = sd_bus_call_method(bus->get(), kService, kPath, kInterface, "Notify", &error, &reply, "susssasa{sv}i",
                               kAppName, std::uint32_t{0}, "", notification.title.c_str(), body.c_str(), 0,
                               0, kServerDefaultTimeout);
    std::string text;
    std::uint32_t id = 0;
    if (r < 0)
        text = desktop_bus::error_text("Notify", error, r);
    else if ((r = sd_bus_message_read(reply, "u", &id)) < 0)
        text = std::string("Notify: ") + std::strerror(-r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (!text.empty()) return tl::unexpected(std::move(text));
    return {};
}

}  // namespace larkspin::notifications
