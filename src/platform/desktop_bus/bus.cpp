/*
 * Opens sd-bus connections and puts sd-bus results into words and enum values. open_bus takes
 * either an explicit address, through open_at, or the library's own default for the session or
 * system bus, and sets the same call time-out on both paths. The remaining functions build the
 * match rule for a name's owner, read the signal that rule brings, and form error texts.
 */
#include "platform/desktop_bus/bus.hpp"

#include <systemd/sd-bus.h>

#include <cstring>

namespace larkspin::desktop_bus {
namespace {

std::string errno_text(const char* what, int r) { return std::string(what) + ": " + errno_message(r); }

tl::expected<BusPtr, std::string> open_at(const std::string& address, bool is_session) {
    sd_bus* bus = nullptr;
    if (const int r = sd_bus_new(&bus); r < 0) return tl::unexpected(errno_text("bus", r));
    // Owned from here on, so the early returns below release the connection.
    BusPtr owned(bus);
    const char* what = is_session ? "session bus" : "system bus";
    if (const int r = sd_bus_set_address(bus, address.c_str()); r < 0) return tl::unexpected(errno_text(what, r));
    // Has sd-bus introduce itself to a bus daemon with the Hello call, without which the daemon
    // would not serve it; it must be set before the start.
    sd_bus_set_bus_client(bus, 1);
    if (const int r = sd_bus_start(bus); r < 0) return tl::unexpected(errno_text(what, r));
    return owned;
}

}  // namespace

void BusCloser::operator()(sd_bus* bus) const noexcept { sd_bus_flush_close_unref(bus); }

tl::expected<BusPtr, std::string> open_bus(BusKind kind, const std::string& address) {
    const bool session = kind == BusKind::Session;
    if (!address.empty()) {
        auto bus = open_at(address, session);
        if (bus) sd_bus_set_method_call_timeout(bus->get(), kCallTimeoutMicros);
        return bus;
    }
    sd_bus* bus = nullptr;
    const int r = session ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
    if (r < 0) return tl::unexpected(errno_text(session ? "session bus" : "system bus", r));
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicros);
    return BusPtr(bus);
}

// sd-bus returns errno values negated, so -2 becomes 2, "No such file or directory".
std::string errno_message(int r) { return std::strerror(-r); }

std::string name_owner_match(std::string_view name) {
    // The sender is fixed to the bus itself, and arg0 limits the signals to this one name.
    return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
           "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
           std::string(name) + "'";
}

OwnerChange owner_change(sd_bus_message* signal) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &old_owner, &new_owner) < 0) return OwnerChange::Unreadable;
    // The bus sends an empty new owner when the name is released. A direct handover, say from
    // ":1.5" to ":1.9", therefore counts as Gained, not Lost.
    return new_owner != nullptr && *new_owner != '\0' ? OwnerChange::Gained : OwnerChange::Lost;
}

std::string error_text(const char* what, const sd_bus_error& error, int r) {
    // A call that fails without an error reply may leave the message unset; the errno then
    // supplies the text.
    if (error.message && *error.message) return std::string(what) + ": " + error.message;
    return errno_text(what, r);
}

}  // namespace larkspin::desktop_bus
