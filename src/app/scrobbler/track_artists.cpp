/*
 * Reads a track's artist names as one joined text and cuts it back into a list. load_due splits
 * the result of its own query with the same function, so the separator here and the char(31) in
 * both queries must stay equal.
 */
#include "app/scrobbler/track_artists.hpp"

#include <string_view>

#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scrobbler {
namespace {

constexpr char kJoinedArtistSeparator = '\x1f';
constexpr std::string_view kTrackArtists =
    "SELECT GROUP_CONCAT(name, char(31)) FROM (SELECT ar.name FROM track_artist ta JOIN artist ar ON ar.id = "
    "ta.artist_id WHERE ta.track_id = ? ORDER BY ta.position)";

}  // namespace

std::vector<std::string> split_artist_names(const std::optional<std::string>& joined) {
    std::vector<std::string> names;
    if (!joined) return names;
    std::string_view rest = *joined;
    for (;;) {
        const auto at = rest.find(kJoinedArtistSeparator);
        // Without a further separator `at` is npos and substr takes all that is left. An empty
        // text therefore gives one empty name, not an empty list.
        names.emplace_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    return names;
}

tl::expected<std::vector<std::string>, DatabaseError> track_artists(db::Pool& pool, std::int64_t track_id) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
        auto stmt = conn.bound(kTrackArtists, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // An aggregate without GROUP BY yields one row even when nothing matches, so a track
        // without artists shows up as a null column.
        if (!*row || (*stmt)->column_is_null(0)) return std::vector<std::string>{};
        return split_artist_names((*stmt)->column_text(0));
    });
}

}  // namespace larkspin::scrobbler
