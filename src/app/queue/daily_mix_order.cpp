/*
 * Looks up a playlist's stored smart rules and tests them for a daily mix in album mode.
 * daily_mix_album_mode runs the query and hands the text to daily_mix_rules_album_mode, which
 * parses it; a failure at either stage collapses to false, so callers cannot tell an error from a
 * plain no.
 */
#include "app/queue/daily_mix_order.hpp"

#include <optional>
#include <string>
#include <variant>

#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::queue {
namespace {

constexpr std::string_view kDailyMixRules =
    "SELECT smart_rules FROM playlist WHERE id = ? AND is_smart = 1 AND smart_rules IS NOT NULL";

}  // namespace

bool daily_mix_rules_album_mode(std::string_view rules_json) {
    auto rules = smart_playlists::read_rules(rules_json);
    if (!rules) return false;
    // get_if gives null for rules of another kind, so album_mode is read from a daily mix alone.
    const auto* mix = std::get_if<smart_playlists::DailyMix>(&*rules);
    return mix != nullptr && mix->album_mode;
}

bool daily_mix_album_mode(db::Pool& pool, std::int64_t playlist_id) {
    auto rules = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kDailyMixRules, playlist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return (*stmt)->column_text(0);
        });
    if (!rules || !*rules) return false;
    return daily_mix_rules_album_mode(**rules);
}

}  // namespace larkspin::queue
