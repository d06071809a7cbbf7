#pragma once
// Small application-wide preferences of the interface: the zoom level, the
// minimize-to-tray switch and the article-insensitive name order, with the two
// start-up loads.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "app/preferences/setting_table.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::preferences {

inline constexpr std::string_view kWhatsNewKey = preferences::setting::whats_new_seen_version.key;
inline constexpr std::string_view kZoomKey = preferences::setting::zoom_level.key;
inline constexpr std::string_view kSortIgnoreArticlesKey = preferences::setting::sort_ignore_articles.key;
inline constexpr std::string_view kMinimizeToTrayKey = preferences::setting::minimize_to_tray.key;

// Registered once by the setup step and injected into commands as `prefs`. The
// shell's window-event handling reads the flag when the main window is asked to
// close: while it is set the window hides to the tray instead of quitting.
struct PreferencesState {
    explicit PreferencesState(bool minimize) : minimize_to_tray(minimize) {}
    // Any thread, no lock: a single flag, each write a plain store.
    std::atomic<bool> minimize_to_tray;
};

// The zoom level to keep: 1.0 for a non-finite value, else clamped to 0.5..2.0.
double zoom_level(double requested) noexcept;
// The shortest decimal text that reads back as the same number, without exponent
// or trailing zeros: "1", "1.25", "0.5".
std::string zoom_text(double level);
// A stored zoom text: a decimal number without surrounding blanks, clamped; text
// that does not read, a non-finite value and no text give 1.0.
double zoom_from_stored(std::optional<std::string_view> text);

// Start-up loads; neither fails. A stored text is on exactly for "1" or "true",
// a missing row or a failed read gives on. Only the articles load logs its
// failure. Blocking.
bool load_minimize_to_tray(db::Pool& app_pool);
void load_sort_ignore_articles(db::Pool& app_pool);

}  // namespace larkspin::preferences
