/*
 * Converts the frame preference between its stored text, the enum and the status record, and holds
 * a process-wide fell-back flag. The stored choice from read_window_chrome is meant to pass
 * through effective_chrome before parse_window_chrome describes it, since neither of the outer two
 * checks availability of the choice. The flag is separate from that path: no conversion here
 * consults it, so callers have to combine the two.
 */
#include "app/preferences/window_chrome.hpp"

#include <atomic>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::preferences {

namespace {

constexpr std::string_view kWindowChromeLogTarget = "larkspin::preferences";
constexpr std::string_view kChromeKey = preferences::setting::window_chrome.key;
constexpr std::string_view kMainWindow = "main";

// Relaxed ordering is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> CHROME_FELL_BACK{false};

}  // namespace

std::string_view chrome_name(WindowChrome chrome) noexcept {
    switch (chrome) {
        case WindowChrome::System: return "system";
        case WindowChrome::Adwaita: return "adwaita";
        case WindowChrome::App: return "app";
    }
    return "system";
}

std::optional<WindowChrome> chrome_from_name(std::string_view text) noexcept {
    if (text == "system") return WindowChrome::System;
    if (text == "adwaita") return WindowChrome::Adwaita;
    if (text == "app") return WindowChrome::App;
    return std::nullopt;
}

WindowChrome effective_chrome(WindowChrome chrome, const ChromeSupport& support) noexcept {
    // With the default support both Adwaita and App end as System; System itself needs no support
    // and passes unchanged.
    if (chrome == WindowChrome::Adwaita && !support.adwaita_supported) return WindowChrome::System;
    if (chrome == WindowChrome::App && !support.app_supported) return WindowChrome::System;
    return chrome;
}

// Expects a choice already lowered by effective_chrome. Passing App without app support would
// report "app" and "titlebar" while the options list only "system".
WindowChromeStatus parse_window_chrome(WindowChrome effective, const ChromeSupport& support) {
    WindowChromeStatus status;
    status.chrome = std::string(chrome_name(effective));
    status.draw = effective == WindowChrome::App ? "titlebar" : "none";
    status.options.emplace_back("system");
    if (support.adwaita_supported) status.options.emplace_back("adwaita");
    if (support.app_supported) status.options.emplace_back("app");
    // "system" is always listed, so a size above 1 means a second frame is offered. With the
    // default support the size is 1 and the result is false.
    status.supported = status.options.size() > 1 ? true : support.app_needs_xwayland;
    status.app_needs_xwayland = support.app_needs_xwayland;
    return status;
}

WindowChrome read_window_chrome(db::Pool& app_pool) {
    auto stored = read_app_setting(app_pool, kChromeKey);
    if (!stored) {
        log::warn(kWindowChromeLogTarget, "reading the window chrome preference failed", {{"err", stored.error().to_string()}});
        return WindowChrome::System;
    }
    // An empty optional equals no text, so a missing row falls through to System just as an
    // unknown name does.
    if (*stored == "app") return WindowChrome::App;
    if (*stored == "adwaita") return WindowChrome::Adwaita;
    return WindowChrome::System;
}

tl::expected<void, AppError> apply_window_chrome(const framework::AppHandle* app, WindowChrome chrome) {
    // The order matters: each test guards the dereference in the next.
    if (app == nullptr || !app->windows || !app->windows->get(kMainWindow)) {
        return tl::unexpected(AppError::other("window chrome: no main window"));
    }
    // Nothing about the window changes here (the kind is accepted, not used), so
    // no record says that a chrome was applied.
    (void)chrome;
    // Cleared only after the window check, so a failed apply leaves the flag as it was.
    set_chrome_fell_back(false);
    return {};
}

bool chrome_fell_back() noexcept { return CHROME_FELL_BACK.load(std::memory_order_relaxed); }

void set_chrome_fell_back(bool fell_back) noexcept { CHROME_FELL_BACK.store(fell_back, std::memory_order_relaxed); }

}  // namespace larkspin::preferences
