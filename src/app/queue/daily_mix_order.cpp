#include "app/queue/daily_mix_order.hpp"

#include <optional>
#include <string>

#include "core/wire/json_reader.hpp"

namespace larkspin::queue {
namespace {

constexpr std::string_view kDailyMixRules =
    "SELECT smart_rules FROM playlist WHERE id = ? AND is_smart = 1 AND smart_rules IS NOT NULL";

}  // namespace

bool daily_mix_rules_album_mode(std::string_view rules_json) {
    wire::JsonReader reader(rules_json);
    if (reader.peek() != '{' || !reader.enter()) return false;
    std::optional<std::string> kind;
    std::optional<bool> album_mode;
    bool first = true;
    for (;;) {
        bool has = false;
        std::string_view key;
        std::string scratch;
        if (!reader.next_member(first, has, key, scratch)) return false;
        if (!has) break;
        if (key == "kind") {
            std::string text;
            if (!reader.read_string(text)) return false;
            kind = std::move(text);
        } else if (key == "album_mode") {
            bool flag = false;
            if (!reader.read_bool(flag)) return false;
            album_mode = flag;
        } else if (!reader.skip_value()) {
            return false;
        }
    }
    if (!reader.finish()) return false;
    return kind == "daily_mix" && album_mode.value_or(false);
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
