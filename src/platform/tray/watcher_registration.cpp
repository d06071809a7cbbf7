/*
 * Announces one bus item name to the desktop's tray watcher and sends the announcement again when
 * that watcher gains an owner. The constructor adds the owner match and then sends the first call;
 * what follows arrives later in static handlers that get the object back through `userdata`. A
 * call that cannot be sent and one answered with an error end in the same failure path, which
 * picks the log level.
 */
#include "platform/tray/watcher_registration.hpp"

#include <utility>

#include "core/logging/log.hpp"
#include "platform/desktop_bus/bus.hpp"

namespace larkspin::tray {

namespace {

constexpr std::string_view kWatcherLogTarget = "larkspin::platform::tray";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

std::string errno_text(int r) { return desktop_bus::errno_message(r); }

}  // namespace

void log_no_tray_host(std::string_view why) {
    log::info(kWatcherLogTarget, "tray: no tray host on the session bus; the menu is kept as a record",
              {{"reason", std::string(why)}});
}

WatcherRegistration::WatcherRegistration(sd_bus* bus, std::string item_name)
    : bus_(bus), item_name_(std::move(item_name)) {
    sd_bus_slot* slot = nullptr;
    const std::string owner_match = desktop_bus::name_owner_match(kWatcherName);
    // A failed match leaves `slot` null and costs only the later sign-ups; the first call below is
    // still sent.
    if (const int r = sd_bus_add_match(bus_, &slot, owner_match.c_str(), &on_owner_changed, this); r < 0)
        log::warn(kWatcherLogTarget, "tray: a tray host that starts later will not see the icon",
                  {{"err", errno_text(r)}});
    watch_slot_.reset(slot);
    register_item();
}

WatcherRegistration::~WatcherRegistration() = default;

int WatcherRegistration::on_owner_changed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<WatcherRegistration*>(userdata);
    switch (desktop_bus::owner_change(signal)) {
        case desktop_bus::OwnerChange::Gained:
            self.register_item();
            break;
        case desktop_bus::OwnerChange::Lost:
            log::debug(kWatcherLogTarget, "tray: the tray host left the session bus");
            break;
        case desktop_bus::OwnerChange::Unreadable: break;
    }
    // Zero lets sd-bus offer the signal to other matches too.
    return 0;
}

int WatcherRegistration::on_registered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<WatcherRegistration*>(userdata);
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        // The errno comes back positive; the negation gives it the negative form that sd-bus calls
        // return, like `r` in register_item().
        const int r = -sd_bus_message_get_errno(reply);
        self.registration_failed(desktop_bus::error_text("StatusNotifierWatcher", *error, r));
        return 0;
    }
    log::info(kWatcherLogTarget, "tray: icon registered with the tray host", {{"name", self.item_name_}});
    return 0;
}

void WatcherRegistration::register_item() {
    sd_bus_slot* slot = nullptr;
    const int r = sd_bus_call_method_async(bus_, &slot, kWatcherName, kWatcherPath, kWatcherName,
                                           "RegisterStatusNotifierItem", &on_registered, this, "s",
                                           item_name_.c_str());
    // Runs on failure too: `slot` is then null and an earlier waiting call is let go, so its late
    // answer cannot reach on_registered().
    call_slot_.reset(slot);
    if (r < 0) registration_failed("StatusNotifierWatcher: " + errno_text(r));
}

// Only the first failure says that no host exists; a later one comes from a
// watcher that appeared and then would not take the item.
void WatcherRegistration::registration_failed(const std::string& why) {
    if (!told_no_host_) {
        // Never cleared, so with no host at the start the log gets one info record, and a host
        // that comes later and refuses gives a warning.
        told_no_host_ = true;
        log_no_tray_host(why);
        return;
    }
    log::warn(kWatcherLogTarget, "tray: the tray host did not take the icon", {{"reason", why}});
}

}  // namespace larkspin::tray
