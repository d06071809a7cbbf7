#pragma once
// A D-Bus connection (sd-bus) to the session or the system bus, owned for the
// life of one object, for the desktop services that are reached by plain method
// calls (notifications, sleep and screen-saver inhibitors). The address is a
// seam: tests pass the address of a private bus, the program passes none.
#include <systemd/sd-bus.h>

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::desktop_bus {

enum class BusKind { Session, System };

// How long one method call may wait for its answer.
inline constexpr unsigned kCallTimeoutMicros = 5'000'000;

struct BusCloser {
    void operator()(sd_bus* bus) const noexcept;
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

// A match, an exported object or a call waiting for its answer: unref'd ends it.
struct SlotCloser {
    void operator()(sd_bus_slot* slot) const noexcept { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotCloser>;

// Connects to the bus at `address` ("unix:path=..."), or, when it is empty, to the
// user's session bus or the system bus as `kind` says. The error's text ("session
// bus: No such file or directory") when it cannot. Blocking; any thread.
tl::expected<BusPtr, std::string> open_bus(BusKind kind, const std::string& address);

// "<what>: <the bus error's message>", or the errno text of `r` when the error
// carries no message.
std::string error_text(const char* what, const sd_bus_error& error, int r);

// The system's text for the negative errno `r` an sd-bus call returned.
std::string errno_message(int r);

// The match rule for the bus's own NameOwnerChanged signal about `name`,
// whoever owns it before and after: a service that starts, ends or restarts.
std::string name_owner_match(std::string_view name);

// What a NameOwnerChanged signal says of its name.
enum class OwnerChange { Gained, Lost, Unreadable };
OwnerChange owner_change(sd_bus_message* signal);

}  // namespace larkspin::desktop_bus
