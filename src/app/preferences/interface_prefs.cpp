/*
 * Zoom values end up in one range, 0.5 to 2.0, whether they arrive as a number or as stored text,
 * and zoom_text makes the text form that zoom_from_stored reads back. The two loads turn a stored
 * application setting into a switch through switch_of; one returns it, the other passes it to the
 * collation module.
 */
#include "app/preferences/interface_prefs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/preferences/setting_text.hpp"
#include "core/db/collation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::preferences {

namespace {

constexpr std::string_view kInterfacePrefsLogTarget = "larkspin::preferences";

}  // namespace

double zoom_level(double requested) noexcept {
    // This test has to precede the clamp: std::clamp hands a NaN back unchanged, and an infinity
    // would become a bound instead of 1.0.
    if (!std::isfinite(requested)) return 1.0;
    return std::clamp(requested, 0.5, 2.0);
}

std::string zoom_text(double level) {
    // Fixed notation keeps the exponent away; to_chars gives its shortest
    // round-trip digits and no trailing zeros.
    char buffer[400];
    // In fixed notation even the largest and smallest finite doubles need fewer than 350
    // characters, so the buffer holds them.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, level, std::chars_format::fixed);
    if (ec != std::errc{}) return "1";
    return std::string(buffer, end);
}

double zoom_from_stored(std::optional<std::string_view> text) {
    if (!text) return 1.0;
    const auto value = setting_text::parse_f64(*text);
    if (!value || !std::isfinite(*value)) return 1.0;
    return std::clamp(*value, 0.5, 2.0);
}

bool load_minimize_to_tray(db::Pool& app_pool) {
    const auto stored = read_app_setting(app_pool, kMinimizeToTrayKey);
    // A failed read gives the same answer as the row's own default, "true".
    if (!stored) return true;
    return switch_of(setting::minimize_to_tray, *stored);
}

void load_sort_ignore_articles(db::Pool& app_pool) {
    const auto stored = read_app_setting(app_pool, kSortIgnoreArticlesKey);
    bool on = true;
    if (!stored) {
        log::warn(kInterfacePrefsLogTarget, "could not read library.sort_ignore_articles; using the default",
                  {{"err", stored.error().to_string()}});
    } else {
        on = switch_of(setting::sort_ignore_articles, *stored);
    }
    // This runs after a failed read too, so the collation flag is set on every path.
    collation::set_ignore_articles(on);
}

}  // namespace larkspin::preferences
