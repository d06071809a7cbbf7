#include "app/netlib/blocked_tracks.hpp"

#include <string>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::string_view kCountSources = "SELECT COUNT(*) FROM network_source";
constexpr std::string_view kNetworkTracks = "SELECT id, file_path FROM track WHERE file_path LIKE 'lsnet://%'";

// A track on some share, read by column name: a path of another type fails the
// list instead of being judged under its bytes.
struct NetworkTrackRow {
    std::int64_t id = 0;
    std::string file_path;
};
constexpr auto describe(wire::Tag<NetworkTrackRow>) {
    return wire::record<NetworkTrackRow>("NetworkTrackRow", wire::field("id", &NetworkTrackRow::id),
                                         wire::field("file_path", &NetworkTrackRow::file_path));
}

bool source_blocked(const LiveNetworkSource& source) { return offline::is_offline() || !is_usable(source.state()); }

tl::expected<std::int64_t, DatabaseError> count_sources(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kCountSources);
    if (!stmt) return tl::unexpected(stmt.error());
    auto more = (*stmt)->step();
    if (!more) return tl::unexpected(more.error());
    return *more ? (*stmt)->column_int64(0) : 0;
}

tl::expected<std::vector<std::int64_t>, DatabaseError> blocked_rows(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kNetworkTracks);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> out;
    auto read = db::each_row<NetworkTrackRow>(**stmt, [&](NetworkTrackRow&& row) {
        if (is_unreachable_track(row.file_path)) out.push_back(row.id);
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return out;
}

}  // namespace

bool is_unreachable_track(std::string_view path) {
    const auto parsed = netlib_uri::parse(path);
    if (!parsed) return false;
    const auto [source, cache_at] = sources::get_with_cache(parsed->source_id);
    if (source && !source_blocked(*source)) return false;
    if (!cache_at) return true;
    return !cache::cached_file(cache_at->folder, path).has_value();
}

tl::expected<std::vector<std::int64_t>, AppError> blocked_track_ids(db::Pool& pool) {
    const auto registered = sources::all();
    bool any_blocked = false;
    for (const auto& source : registered) any_blocked = any_blocked || source_blocked(*source);
    auto ids = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        if (!any_blocked) {
            auto count = count_sources(conn);
            if (!count) return tl::unexpected(count.error());
            if (*count == static_cast<std::int64_t>(registered.size())) return std::vector<std::int64_t>{};
        }
        return blocked_rows(conn);
    });
    if (!ids) return tl::unexpected(AppError(std::move(ids.error())));
    return std::move(*ids);
}

}  // namespace larkspin::netlib
