#pragma once
// The desktop's requests that keep the machine awake: a "sleep" inhibitor of the
// login manager (org.freedesktop.login1 on the system bus, held as a file
// descriptor) for both holds, and for `Display` also a screen-saver inhibition
// (org.freedesktop.ScreenSaver on the session bus, held as a cookie). Used by
// the power worker's thread only.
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
    // Places the hold; the error's text when the desktop refuses (nothing is then
    // held).
    virtual tl::expected<void, std::string> apply(SleepHold hold) = 0;
    // Gives up whatever is held; never fails.
    virtual void release() noexcept = 0;
};

class BusInhibitor final : public Inhibitor {
public:
    explicit BusInhibitor(InhibitBuses buses) : buses_(std::move(buses)) {}
    ~BusInhibitor() override { release(); }

    tl::expected<void, std::string> apply(SleepHold hold) override;
    void release() noexcept override;

private:
    InhibitBuses buses_;
    base::UniqueFd sleep_lock_;
    // The screen saver drops an inhibition when its client goes, so the
    // connection stays open while the cookie is held.
    desktop_bus::BusPtr session_;
    std::optional<std::uint32_t> screen_saver_cookie_;
};

}  // namespace larkspin::power
