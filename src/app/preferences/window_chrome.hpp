#pragma once
// The window frame ("window chrome") preference: the stored choice, what this
// build can offer, and the status record both chrome commands answer with.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::preferences {

enum class WindowChrome { System, Adwaita, App };

// What this build offers. The program's windows are pages served over the local
// bridge and shown by a browser, which draws its own frame: neither the Adwaita
// frame nor a frame drawn by the interface is available, so every choice takes
// effect as "system" while the stored choice is kept for a build that has them.
struct ChromeSupport {
    bool app_supported = false;
    bool adwaita_supported = false;
    bool app_needs_xwayland = false;
};
inline constexpr ChromeSupport kChromeSupport{};

// "system", "adwaita", "app".
std::string_view chrome_name(WindowChrome chrome) noexcept;
// Exactly one of the three names; anything else is none.
std::optional<WindowChrome> chrome_from_name(std::string_view text) noexcept;

// The choice as it can take effect here: an unavailable frame becomes "system".
WindowChrome effective_chrome(WindowChrome chrome, const ChromeSupport& support = kChromeSupport) noexcept;

struct WindowChromeStatus {
    std::string chrome;
    std::string draw;
    bool supported = false;
    std::vector<std::string> options;
    bool app_needs_xwayland = false;
    friend bool operator==(const WindowChromeStatus&, const WindowChromeStatus&) = default;
};

constexpr auto describe(wire::Tag<WindowChromeStatus>) {
    return wire::record<WindowChromeStatus>(
        "WindowChromeStatus", wire::field("chrome", &WindowChromeStatus::chrome),
        wire::field("draw", &WindowChromeStatus::draw), wire::field("supported", &WindowChromeStatus::supported),
        wire::field("options", &WindowChromeStatus::options),
        wire::field("app_needs_xwayland", &WindowChromeStatus::app_needs_xwayland));
}

// The status of an effective choice under `support`.
WindowChromeStatus parse_window_chrome(WindowChrome effective, const ChromeSupport& support = kChromeSupport);

// The stored choice ("ui.window_chrome"): exactly "app" or "adwaita", otherwise
// "system". A failed read is logged and reads as "system"; never fails. Blocking.
WindowChrome read_window_chrome(db::Pool& app_pool);

// Applies a frame to the main window: fails with "window chrome: no main window"
// when there is no window labelled "main"; otherwise clears the fell-back flag.
// A browser-shown window has no frame of ours to change, so nothing else happens.
tl::expected<void, AppError> apply_window_chrome(const framework::AppHandle* app, WindowChrome chrome);

// Set when the start-up could not apply the stored frame to the main window;
// cleared by every successful apply. While set, the effective frame reads
// "system". Process-wide, any thread, no lock.
bool chrome_fell_back() noexcept;
void set_chrome_fell_back(bool fell_back) noexcept;

}  // namespace larkspin::preferences
