#pragma once
// The three shapes of the browse statements' results, each read on a
// connection the pool lends for that one statement. Blocking.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/dlna/cds/track_row.hpp"
#include "core/base/strings.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::dlna::cds {

// The served-track filter every statement carries; renderers never see tracks
// that are missing or on a network share.
#define LARKSPIN_DLNA_SERVED "is_available = 1 AND file_path NOT LIKE 'lsnet://%'"
#define LARKSPIN_DLNA_SERVED_T "t.is_available = 1 AND t.file_path NOT LIKE 'lsnet://%'"
// Library folders on network shares are never listed.
#define LARKSPIN_DLNA_LOCAL_FOLDER "path NOT LIKE 'lsnet://%'"

// How a path on a network share starts.
inline constexpr std::string_view kNetworkPathStart = "lsnet://";
// Whether the filters above leave `path` out as a network path: LIKE compares
// ASCII letters in either case.
constexpr bool is_network_path(std::string_view path) {
    return base::starts_with_lower_ascii(path, kNetworkPathStart);
}

// A container listed in a page: its row id, title and child count, read by
// column name ("id", "title", "children"): a value of another type fails the
// page instead of listing another id, title or count; a NULL reads 0 or "".
struct ContainerRow {
    std::int64_t id = 0;
    std::string title;
    std::int64_t children = 0;
};
constexpr auto describe(wire::Tag<ContainerRow>) {
    using R = ContainerRow;
    return wire::record<R>("ContainerRow", wire::field("id", &R::id), wire::field("title", &R::title),
                           wire::field("children", &R::children));
}
constexpr bool null_reads_zero(wire::Tag<ContainerRow>) { return true; }

// The first column of the first row (0 without a row).
template <class... Values>
tl::expected<std::int64_t, DatabaseError> count_of(db::Pool& pool, std::string_view sql, const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        return *row ? (*stmt)->column_int64(0) : 0;
    });
}

template <class... Values>
tl::expected<std::vector<ContainerRow>, DatabaseError> container_rows(db::Pool& pool, std::string_view sql,
                                                                      const Values&... values) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<ContainerRow>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<ContainerRow>(**stmt);
        });
}

template <class... Values>
tl::expected<std::vector<DlnaTrackRow>, DatabaseError> track_rows(db::Pool& pool, std::string_view sql,
                                                                  const Values&... values) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<DlnaTrackRow>, DatabaseError> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<DlnaTrackRow>(**stmt);
        });
}

// The first column of every row, in the statement's order.
template <class... Values>
tl::expected<std::vector<std::int64_t>, DatabaseError> id_column(db::Pool& pool, std::string_view sql,
                                                                 const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return db::int64_column(conn, sql, values...); });
}

// Runs a job later on another thread; the job owns what it needs.
using Helper = std::function<void(std::function<void()>)>;

// Writes with `write`, onto the end of `out`, every served track among `ids`, in
// the order of `ids`: a page whose order a lighter statement found, read in
// full only for the rows it shows, in one statement, each row into one reused
// record. A track gone since then is left out. Answers how many were written.
// With a `helper`, a large page is cut in up to `helpers` + 1 parts, each after
// the first read and written on a helper's thread while the caller does the
// first; the caller does any part no helper has started by the time it gets
// there, so no wait depends on a free thread. `write` is then called from
// several threads at once.
tl::expected<std::int64_t, DatabaseError> write_served_tracks(
    db::Pool& pool, std::span<const std::int64_t> ids, std::string& out,
    const std::function<void(std::string&, const DlnaTrackRow&)>& write, const Helper& helper = {},
    std::size_t helpers = 1);

// The columns of every track statement, before its WHERE clause.
#define LARKSPIN_DLNA_TRACK_SELECT                                                                        \
    "SELECT t.id, t.title, ar.name AS artist_name, t.duration_ms, t.file_size, t.bitrate, t.sample_rate,\n" \
    "       t.channels, t.file_path, aw.hash AS artwork_hash, aw.format AS artwork_format,\n"              \
    "       al.title AS album_title, t.album_id\n"                                                        \
    "FROM track t\n"                                                                                      \
    "LEFT JOIN artist ar  ON ar.id = t.primary_artist\n"                                                  \
    "LEFT JOIN album al   ON al.id = t.album_id\n"                                                        \
    "LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n"

}  // namespace larkspin::dlna::cds
