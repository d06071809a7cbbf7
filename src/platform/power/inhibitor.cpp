#include "platform/power/inhibitor.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace larkspin::power {
namespace {

constexpr const char* kWho = "Larkspin";
constexpr const char* kWhy = "Playing music";

tl::expected<base::UniqueFd, std::string> inhibit_sleep(const std::string& address) {
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::System, address);
    if (!bus) return tl::unexpected(bus.error());
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "sleep", kWho,
                               kWhy, "block");
    std::string failure;
    int fd = -1;
    if (r < 0) {
        failure = desktop_bus::error_text("login1 Inhibit", error, r);
    } else if ((r = sd_bus_message_read(reply, "h", &fd)) < 0) {
        failure = std::string("login1 Inhibit: ") + std::strerror(-r);
    } else if ((fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) {
        // The message owns its descriptor; the hold needs a copy of its own.
        failure = std::string("login1 Inhibit: ") + std::strerror(errno);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (!failure.empty()) return tl::unexpected(std::move(failure));
    return base::UniqueFd(fd);
}

struct ScreenSaverHold {
    desktop_bus::BusPtr bus;
    std::uint32_t cookie = 0;
};

tl::expected<ScreenSaverHold, std::string> inhibit_screen_saver(const std::string& address) {
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, address);
    if (!bus) return tl::unexpected(bus.error());
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus->get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", kWho, kWhy);
    std::string failure;
    std::uint32_t cookie = 0;
    if (r < 0)
        failure = desktop_bus::error_text("ScreenSaver Inhibit", error, r);
    else if ((r = sd_bus_message_read(reply, "u", &cookie)) < 0)
        failure = std::string("ScreenSaver Inhibit: ") + std::strerror(-r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    if (!failure.empty()) return tl::unexpected(std::move(failure));
    return ScreenSaverHold{std::move(*bus), cookie};
}

}  // namespace

tl::expected<void, std::string> BusInhibitor::apply(SleepHold hold) {
    release();
    auto lock = inhibit_sleep(buses_.system_bus);
    if (!lock) return tl::unexpected(lock.error());
    if (hold == SleepHold::Display) {
        auto screen = inhibit_screen_saver(buses_.session_bus);
        if (!screen) return tl::unexpected(screen.error());  // the sleep lock closes with `lock`
        session_ = std::move(screen->bus);
        screen_saver_cookie_ = screen->cookie;
    }
    sleep_lock_ = std::move(*lock);
    return {};
}

void BusInhibitor::release() noexcept {
    if (session_ && screen_saver_cookie_) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_call_method(session_.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr, "u", *screen_saver_cookie_);
        sd_bus_error_free(&error);
    }
    screen_saver_cookie_.reset();
    session_.reset();
    sleep_lock_.reset();
}

}  // namespace larkspin::power
