/*
 * Places and gives back the desktop's sleep and screen inhibitions over D-Bus. BusInhibitor::apply
 * drops the old hold, asks the login manager for a sleep lock, and from the outcome decides what
 * hold_in_session must ask of the portal and the screen saver. The free functions each make one
 * request and return what identifies the hold: a descriptor, a cookie or an object path. These are
 * kept in members until release hands them back over the session connection that took them.
 */
#include "platform/power/inhibitor.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

#include "core/logging/log.hpp"
#include "platform/power/worker.hpp"

namespace larkspin::power {
namespace {

constexpr const char* kWho = "Larkspin";
constexpr const char* kWhy = "Playing music";

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// The portal's flag that keeps the session from suspending the machine.
constexpr std::uint32_t kPortalSuspend = 4;

struct SleepLockFailure {
    std::string text;
    // No system bus, or nobody there answers for the login manager: the
    // session's inhibitors stand in. A login manager that refuses is not absent.
    bool absent = false;
};

// Errors that mean nobody owns the service's name and it could not be started, as opposed to a
// service that answered with a refusal.
bool names_a_missing_service(const sd_bus_error& error) {
    return sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                  "org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}

tl::expected<base::UniqueFd, SleepLockFailure> inhibit_sleep(const std::string& address) {
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::System, address);
    if (!bus) return tl::unexpected(SleepLockFailure{bus.error(), true});
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "sleep", kWho,
                               kWhy, "block");
    // An empty text means success further down, so each failing branch must fill it. Only a
    // missing service sets absent; an unreadable answer or a failed copy does not, and apply then
    // reports an error without a fallback.
    SleepLockFailure failure;
    int fd = -1;
    if (r < 0) {
        failure = {desktop_bus::error_text("login1 Inhibit", error, r), names_a_missing_service(error)};
    } else if ((r = sd_bus_message_read(reply, "h", &fd)) < 0) {
        failure.text = std::string("login1 Inhibit: ") + std::strerror(-r);
    } else if ((fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) {
        // The message owns its descriptor; the hold needs a copy of its own.
        failure.text = std::string("login1 Inhibit: ") + std::strerror(errno);
    }
    sd_bus_error_free(&error);
    // Releasing the message closes the descriptor it carried, so the copy above has to be made
    // first. The lock lasts as long as a copy stays open.
    sd_bus_message_unref(reply);
    if (!failure.text.empty()) return tl::unexpected(std::move(failure));
    return base::UniqueFd(fd);
}

tl::expected<std::uint32_t, std::string> inhibit_screen_saver(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit", &error, &reply, "ss",
                               kWho, kWhy);
    std::string failure;
    std::uint32_t cookie = 0;
    if (r < 0)
        failure = desktop_bus::error_text("ScreenSaver Inhibit", error, r);
    else if ((r = sd_bus_message_read(reply, "u", &cookie)) < 0)
        failure = std::string("ScreenSaver Inhibit: ") + std::strerror(-r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (!failure.empty()) return tl::unexpected(std::move(failure));
    return cookie;
}

// Result and error are dropped, as release has no way to report them and must carry on.
void uninhibit_screen_saver(sd_bus* bus, std::uint32_t cookie) noexcept {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus, kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit", &error, nullptr, "u", cookie);
    sd_bus_error_free(&error);
}

// The portal's answer names a request object; the inhibition lasts until that
// object is closed or this connection goes.
tl::expected<std::string, std::string> inhibit_suspend_by_portal(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The 1 is the number of entries in the options dictionary; the entry follows as key, variant
    // type and value.
    int r = sd_bus_call_method(bus, kPortal, kPortalPath, "org.freedesktop.portal.Inhibit", "Inhibit", &error, &reply,
                               "sua{sv}", "", kPortalSuspend, 1, "reason", "s", kWhy);
    std::string failure;
    const char* request = nullptr;
    if (r < 0)
        failure = desktop_bus::error_text("portal Inhibit", error, r);
    else if ((r = sd_bus_message_read(reply, "o", &request)) < 0)
        failure = std::string("portal Inhibit: ") + std::strerror(-r);
    // The path points into the reply, so it is copied before the reply is released. After a failed
    // call it is still null, which std::string must not be given.
    std::string path = request ? request : "";
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (!failure.empty()) return tl::unexpected(std::move(failure));
    return path;
}

void close_portal_request(sd_bus* bus, const std::string& request) noexcept {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(bus, kPortal, request.c_str(), "org.freedesktop.portal.Request", "Close", &error, nullptr, "");
    sd_bus_error_free(&error);
}

// Puts "; " between two errors but not before a lone one: "" and "x" give "x", "a" and "x" give
// "a; x".
std::string joined(std::string a, const std::string& b) { return a.empty() ? b : a + "; " + b; }

}  // namespace

tl::expected<std::string, std::string> BusInhibitor::apply(SleepHold hold) {
    // The old hold goes first, so a failure below leaves nothing held.
    release();
    const bool display = hold == SleepHold::Display;
    auto lock = inhibit_sleep(buses_.system_bus);
    // A refusal is final: the session's inhibitors stand in only for a login manager that is
    // absent, not to get round its answer.
    if (!lock && !lock.error().absent) return tl::unexpected(lock.error().text);
    // With a lock and System this is (false, false) and returns without opening the session bus.
    // With a lock and Display only the screen saver is asked. Without a lock, sleep is true and
    // the portal is tried first.
    if (auto held = hold_in_session(!lock, display); !held) {
        return tl::unexpected(lock ? held.error() : joined(lock.error().text, held.error()));
    }  // a sleep lock taken on the way closes with `lock`
    if (lock) {
        sleep_lock_ = std::move(*lock);
        return display ? "login1+screensaver" : "login1";
    }
    const std::string by = portal_request_ ? (display ? "portal+screensaver" : "portal") : "screensaver";
    if (told_fallback_ != by) {
        log::info(kLogTarget, "power: no login manager; the session keeps the machine awake",
                  {{"inhibitor", by}, {"err", lock.error().text}});
        told_fallback_ = by;
    }
    return by;
}

tl::expected<void, std::string> BusInhibitor::hold_in_session(bool sleep, bool display) {
    if (!sleep && !display) return {};
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, buses_.session_bus);
    if (!bus) return tl::unexpected(bus.error());
    std::string portal_failure;
    if (sleep) {
        auto request = inhibit_suspend_by_portal(bus->get());
        if (request) portal_request_ = std::move(*request);
        else portal_failure = request.error();
    }
    // Without the portal, the screen saver's inhibition keeps the session from
    // idling into sleep.
    if (display || !portal_request_) {
        auto cookie = inhibit_screen_saver(bus->get());
        if (!cookie) {
            // All or nothing: when the screen saver refuses, a portal request already granted is
            // closed too, so no half hold remains.
            if (portal_request_) close_portal_request(bus->get(), *portal_request_);
            portal_request_.reset();
            return tl::unexpected(joined(portal_failure, cookie.error()));
        }
        screen_saver_cookie_ = *cookie;
    }
    // Stored only on success. On an earlier return the local connection closes, and release finds
    // no session to talk to.
    session_ = std::move(*bus);
    return {};
}

// Both requests must be given back before the connection is reset, since they are sent over it.
// With nothing held this does no bus calls, so apply and the destructor can call it at any time.
void BusInhibitor::release() noexcept {
    if (session_) {
        if (screen_saver_cookie_) uninhibit_screen_saver(session_.get(), *screen_saver_cookie_);
        if (portal_request_) close_portal_request(session_.get(), *portal_request_);
    }
    screen_saver_cookie_.reset();
    portal_request_.reset();
    session_.reset();
    sleep_lock_.reset();
}

}  // namespace larkspin::power
