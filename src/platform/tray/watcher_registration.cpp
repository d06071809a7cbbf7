#include "platform/tray/watcher_registration.hpp"

#include <system_error>
#include <utility>

#include "core/logging/log.hpp"
#include "platform/desktop_bus/bus.hpp"

namespace larkspin::tray {

namespace {

constexpr std::string_view kWatcherLogTarget = "larkspin::platform::tray";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The bus's own signal for the watcher's name, whoever owns it before and after.
constexpr const char* kWatcherOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";

std::string errno_text(int r) { return std::system_category().message(-r); }

}  // namespace

void log_no_tray_host(std::string_view why) {
    log::info(kWatcherLogTarget, "tray: no tray host on the session bus; the menu is kept as a record",
              {{"reason", std::string(why)}});
}

WatcherRegistration::WatcherRegistration(sd_bus* bus, std::string item_name)
    : bus_(bus), item_name_(std::move(item_name)) {
    sd_bus_slot* slot = nullptr;
    if (const int r = sd_bus_add_match(bus_, &slot, kWatcherOwnerMatch, &on_owner_changed, this); r < 0)
        log::warn(kWatcherLogTarget, "tray: a tray host that starts later will not see the icon",
                  {{"err", errno_text(r)}});
    watch_slot_.reset(slot);
    register_item();
}

WatcherRegistration::~WatcherRegistration() = default;

int WatcherRegistration::on_owner_changed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<WatcherRegistration*>(userdata);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (new_owner == nullptr || *new_owner == '\0') {
        log::debug(kWatcherLogTarget, "tray: the tray host left the session bus");
        return 0;
    }
    self.register_item();
    return 0;
}

int WatcherRegistration::on_registered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto& self = *static_cast<WatcherRegistration*>(userdata);
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(reply);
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
    call_slot_.reset(slot);
    if (r < 0) registration_failed("StatusNotifierWatcher: " + errno_text(r));
}

// Only the first failure says that no host exists; a later one comes from a
// watcher that appeared and then would not take the item.
void WatcherRegistration::registration_failed(const std::string& why) {
    if (!told_no_host_) {
        told_no_host_ = true;
        log_no_tray_host(why);
        return;
    }
    log::warn(kWatcherLogTarget, "tray: the tray host did not take the icon", {{"reason", why}});
}

}  // namespace larkspin::tray
