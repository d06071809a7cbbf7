#pragma once
// Keeps the tray item registered with the desktop's StatusNotifierWatcher for
// as long as the bus connection lives. The watcher's name is watched
// (NameOwnerChanged) before the first registration is sent, so a tray host that
// starts after the program, or one that restarts and forgets its items, is told
// of the item as soon as it owns the name. The first registration that finds no
// watcher is logged once at info; the icon then waits for one.
//
// Made, called back and used on the tray thread that serves the bus; destroyed
// there or after that thread has been joined. The bus must outlive it.
#include <memory>
#include <string>
#include <string_view>

#include <systemd/sd-bus.h>

#include "platform/desktop_bus/bus.hpp"

namespace larkspin::tray {

// The one line that says the menu has no host to show it, with why.
void log_no_tray_host(std::string_view why);

class WatcherRegistration {
public:
    // Starts watching for the watcher and sends the first registration of
    // `item_name` (the bus name the item is exported under). The answer comes
    // through the bus's own processing; nothing here blocks but the match set-up.
    WatcherRegistration(sd_bus* bus, std::string item_name);
    ~WatcherRegistration();
    WatcherRegistration(const WatcherRegistration&) = delete;
    WatcherRegistration& operator=(const WatcherRegistration&) = delete;

private:
    static int on_owner_changed(sd_bus_message* signal, void* userdata, sd_bus_error* error);
    static int on_registered(sd_bus_message* reply, void* userdata, sd_bus_error* error);

    // Sends RegisterStatusNotifierItem; an earlier call still waiting is dropped.
    void register_item();
    void registration_failed(const std::string& why);

    sd_bus* bus_;
    std::string item_name_;
    bool told_no_host_ = false;
    desktop_bus::SlotPtr watch_slot_;  // the NameOwnerChanged match
    desktop_bus::SlotPtr call_slot_;   // the registration waiting for its answer
};

}  // namespace larkspin::tray
