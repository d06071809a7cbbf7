#pragma once
// The desktop's requests that keep the machine awake: a "sleep" inhibitor of the
// login manager (org.freedesktop.login1 on the system bus, held as a file
// descriptor) for both holds, and for `Display` also a screen-saver inhibition
// (org.freedesktop.ScreenSaver on the session bus, held as a cookie). Where the
// system has no login manager, the session keeps the machine awake instead: the
// desktop portal's inhibitor (org.freedesktop.portal.Inhibit, held as a request
// object), else the screen saver's. Used by the power worker's thread only.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/unique_fd.hpp"
#include "platform/desktop_bus/bus.hpp"
#include "platform/power/sleep_hold.hpp"

namespace larkspin::power {

// The buses the requests go to; empty means the system's own (the addresses are
// a seam for tests, which run private buses).
struct InhibitBuses {
    std::string system_bus;
    std::string session_bus;
};

// What the worker asks of the desktop. Tests may stand in their own.
class Inhibitor {
public:
    virtual ~Inhibitor() = default;
    // Places the hold; on success the names of the inhibitors that hold it
    // ("login1", "login1+screensaver", "portal", "screensaver" ...), for the
    // log; the error's text when the desktop refuses (nothing is then held).
    virtual tl::expected<std::string, std::string> apply(SleepHold hold) = 0;
    // Gives up whatever is held; never fails.
    virtual void release() noexcept = 0;
};

class BusInhibitor final : public Inhibitor {
public:
    explicit BusInhibitor(InhibitBuses buses) : buses_(std::move(buses)) {}
    ~BusInhibitor() override { release(); }

    tl::expected<std::string, std::string> apply(SleepHold hold) override;
    void release() noexcept override;

private:
    tl::expected<void, std::string> hold_in_session(bool sleep, bool display);

    InhibitBuses buses_;
    base::UniqueFd sleep_lock_;
    // The screen saver and the portal drop an inhibition when its client goes,
    // so the connection stays open while either holds one.
    desktop_bus::BusPtr session_;
    std::optional<std::string> portal_request_;
    std::optional<std::uint32_t> screen_saver_cookie_;
    // What the log last said stands in for a missing login manager: said once,
    // not at every play.
    std::string told_fallback_;
};

}  // namespace larkspin::power
