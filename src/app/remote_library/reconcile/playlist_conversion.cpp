/*
 * Previews and carries out the copying of a playlist between the local library and the server's
 * side. Each direction has its own query and its own mapping into EntryRow; from there both take
 * one path: the files are revalidated, each entry gets a status, and the plan counts the confirmed
 * ones. The conversion builds this plan twice inside one transaction, with the destination's
 * writes in between, and commits only when both plans are convertible. Pushing the new playlist or
 * drawing its cover starts after the commit.
 */
#include "app/remote_library/reconcile/playlist_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/library/services/shared/list_picks.hpp"
#include "app/playlists/playlist_cover.hpp"
#include "app/remote/changes/account_writes.hpp"
#include "app/remote/changes/drain.hpp"
#include "app/remote_library/reconcile/link_revalidation.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/playlists.hpp"

namespace larkspin::remote_library::playlists {

namespace {

// The inner join drops entries whose track row is gone, while the left joins keep tracks without a
// link, so that they count as blocked instead of vanishing. remote_track_id comes from the link
// and can be set although the mirror no longer has the track; remote_visible tells these cases
// apart.
constexpr std::string_view kLocalEntriesQuery =
    "SELECT pt.position AS position, t.id AS local_track_id, t.title AS title, t.file_path AS file_path, "
    "t.is_available AS is_available, l.remote_track_id AS remote_track_id, l.status AS status, "
    "l.verified_full_hash AS verified_full_hash, rt.full_hash AS remote_full_hash, "
    "rt.remote_id IS NOT NULL AS remote_visible "
    "FROM playlist_track pt "
    "JOIN track t ON t.id = pt.track_id "
    "LEFT JOIN remote_track_link l ON l.local_track_id = t.id "
    "LEFT JOIN remote_track rt ON rt.remote_id = l.remote_track_id "
    "WHERE pt.playlist_id = ? "
    "ORDER BY pt.position, t.id";

// Every playlist entry is kept, even when the server track, the link or the local track is
// missing. For a missing local track local_visible works out as 0 AND NULL, which SQL gives as 0,
// so the plain integer field can still be read.
constexpr std::string_view kServerEntriesQuery =
    "SELECT rpt.position AS position, rpt.track_remote_id AS track_remote_id, rt.title AS title, "
    "l.local_track_id AS local_track_id, l.status AS status, l.verified_full_hash AS verified_full_hash, "
    "rt.full_hash AS remote_full_hash, t.file_path AS file_path, "
    "rt.remote_id IS NOT NULL AS remote_visible, "
    "t.id IS NOT NULL AND t.is_available = 1 AS local_visible "
    "FROM remote_playlist_track rpt "
    "LEFT JOIN remote_track rt ON rt.remote_id = rpt.track_remote_id "
    "LEFT JOIN remote_track_link l ON l.remote_track_id = rpt.track_remote_id "
    "LEFT JOIN track t ON t.id = l.local_track_id "
    "WHERE rpt.playlist_remote_id = ? "
    "ORDER BY rpt.position";

// The first two words serve twice: they are compared with the link's stored status and also
// written as an entry's own status. The last two are only given to entries.
constexpr std::string_view kConfirmed = "confirmed";
constexpr std::string_view kStale = "stale";
constexpr std::string_view kUnlinked = "unlinked_or_ambiguous";
constexpr std::string_view kDuplicate = "duplicate";

constexpr std::string_view kMaterializedDescription = "Materialized from Larkspin Server";

// One entry as the query gives it, before it is classified.
struct EntryRow {
    // Moves into the plan once it is classified; the fields below stay behind, as they only feed
    // the checks.
    ConversionItem item;
    // The link's stored status, none without a link; item.status is the verdict drawn from it and
    // from the file check.
    std::optional<std::string> link_status;
    bool local_visible = false;
    bool remote_visible = false;
    std::optional<std::string> file_path;
    std::optional<std::string> verified_full_hash;
    std::optional<std::string> remote_full_hash;
};

// The source playlist's own row, read by column name: a stored value of another
// type fails the preview instead of naming the destination "" or converting a
// smart playlist.
struct LocalSourceRow {
    std::string name;
    bool is_smart = false;
};
constexpr auto describe(wire::Tag<LocalSourceRow>) {
    return wire::record<LocalSourceRow>("LocalSourceRow", wire::field("name", &LocalSourceRow::name),
                                        wire::field("is_smart", &LocalSourceRow::is_smart));
}
struct ServerSourceRow {
    std::string name;
};
constexpr auto describe(wire::Tag<ServerSourceRow>) {
    return wire::record<ServerSourceRow>("ServerSourceRow", wire::field("name", &ServerSourceRow::name));
}

// The one row of `sql` for `key`; none when there is no such row.
template <class Row, class Key>
tl::expected<std::optional<Row>, AppError> source_row(db::SqliteConnection& conn, std::string_view sql,
                                                      const Key& key) {
    auto stmt = conn.bound(sql, key);
    if (!stmt) return tl::unexpected(AppError(std::move(stmt.error())));
    auto rows = db::read_rows<Row>(**stmt);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // A missing row is not an error at this level, so each caller can say which playlist was not
    // found.
    if (rows->empty()) return std::optional<Row>{};
    return std::optional<Row>(std::move(rows->front()));
}

// A signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> parse_local_id(std::string_view text) {
    // from_chars takes a leading minus but no plus, so the plus is removed by hand. Without the
    // inner test "+-5" would then pass as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12a" stops at the letter and gives none, as do "", a lone
    // sign and a number beyond 64 bits.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The entry rows as the two queries give them, read by column name: a value
// that does not read fails the whole preview.
struct LocalEntryColumns {
    std::int64_t position = 0;
    std::int64_t local_track_id = 0;
    std::string title;
    std::string file_path;
    std::int64_t is_available = 0;
    // From here on the columns come through left joins and may be NULL, except remote_visible,
    // which is the result of a test and is 0 or 1.
    std::optional<std::string> remote_track_id;
    std::optional<std::string> status;
    std::optional<std::string> verified_full_hash;
    std::optional<std::string> remote_full_hash;
    std::int64_t remote_visible = 0;
};
constexpr auto describe(wire::Tag<LocalEntryColumns>) {
    using T = LocalEntryColumns;
    return wire::record<T>("LocalEntryColumns", wire::field("position", &T::position),
                           wire::field("local_track_id", &T::local_track_id), wire::field("title", &T::title),
                           wire::field("file_path", &T::file_path), wire::field("is_available", &T::is_available),
                           wire::field("remote_track_id", &T::remote_track_id), wire::field("status", &T::status),
                           wire::field("verified_full_hash", &T::verified_full_hash),
                           wire::field("remote_full_hash", &T::remote_full_hash),
                           wire::field("remote_visible", &T::remote_visible));
}

// The optional fields are those a left join can leave empty; position and track_remote_id come
// from the playlist entry itself and must be there.
struct ServerEntryColumns {
    std::int64_t position = 0;
    std::string track_remote_id;
    std::optional<std::string> title;
    std::optional<std::int64_t> local_track_id;
    std::optional<std::string> status;
    std::optional<std::string> verified_full_hash;
    std::optional<std::string> remote_full_hash;
    std::optional<std::string> file_path;
    std::int64_t remote_visible = 0;
    std::int64_t local_visible = 0;
};
constexpr auto describe(wire::Tag<ServerEntryColumns>) {
    using T = ServerEntryColumns;
    return wire::record<T>("ServerEntryColumns", wire::field("position", &T::position),
                           wire::field("track_remote_id", &T::track_remote_id), wire::field("title", &T::title),
                           wire::field("local_track_id", &T::local_track_id), wire::field("status", &T::status),
                           wire::field("verified_full_hash", &T::verified_full_hash),
                           wire::field("remote_full_hash", &T::remote_full_hash),
                           wire::field("file_path", &T::file_path), wire::field("remote_visible", &T::remote_visible),
                           wire::field("local_visible", &T::local_visible));
}

// Columns must be the record that matches the query's column names, and map turns each record into
// an EntryRow. The query's row order is kept, which classify_server relies on to decide which of
// two entries comes first.
template <class Columns, class Key, class Map>
tl::expected<std::vector<EntryRow>, DatabaseError> read_entries(db::SqliteConnection& conn, std::string_view query,
                                                                const Key& key, Map&& map) {
    auto stmt = conn.bound(query, key);
    if (!stmt) return tl::unexpected(stmt.error());
    auto rows = db::read_rows<Columns>(**stmt);
    if (!rows) return tl::unexpected(rows.error());
    std::vector<EntryRow> entries;
    entries.reserve(rows->size());
    for (auto& row : *rows) entries.push_back(map(std::move(row)));
    return entries;
}

// The file checks of the entries whose local track is visible, once per track.
tl::expected<std::unordered_map<std::int64_t, bool>, AppError> revalidate(const std::vector<EntryRow>& rows) {
    std::vector<reconciliation::LinkRevalidationItem> items;
    // Entries skipped here get no result, which holds() later counts as a failed check. Tracks
    // without a link are passed on too; the link's status is weighed only when the entries are
    // classified.
    for (const auto& r : rows)
        if (r.local_visible && r.item.local_track_id)
            items.push_back({r.file_path.value_or(""), r.verified_full_hash, r.remote_full_hash,
                             *r.item.local_track_id});
    return reconciliation::revalidate_links(items);
}

// A track that was not checked is treated like one whose check failed, so a missing result cannot
// confirm an entry.
bool holds(const std::unordered_map<std::int64_t, bool>& valid, const std::optional<std::int64_t>& id) {
    if (!id) return false;
    const auto it = valid.find(*id);
    return it != valid.end() && it->second;
}

// A usable link whose file check fails becomes stale. A confirmed link whose track is unavailable,
// or whose server track left the mirror, is neither usable nor stale, so it ends as
// unlinked_or_ambiguous. A track listed twice in the playlist stays confirmed both times.
void classify_local(std::vector<EntryRow>& rows, const std::unordered_map<std::int64_t, bool>& valid) {
    for (auto& r : rows) {
        // An empty optional never equals a word, so an entry without a link falls through to the
        // last branch.
        const bool usable = r.link_status == kConfirmed && r.item.remote_track_id && r.local_visible && r.remote_visible;
        if (usable && holds(valid, r.item.local_track_id))
            r.item.status = kConfirmed;
        else if (usable || r.link_status == kStale)
            r.item.status = kStale;
        else
            r.item.status = kUnlinked;
    }
}

// Several entries can lead to one local track, and only the first may carry it. Valid entries for
// local tracks 7, 7 and 9 become confirmed, duplicate and confirmed, so one entry blocks the
// conversion.
void classify_server(std::vector<EntryRow>& rows, const std::unordered_map<std::int64_t, bool>& valid) {
    // Local tracks already taken by a confirmed entry; stale and unlinked entries are not added.
    std::unordered_set<std::int64_t> carried;
    for (auto& r : rows) {
        // Tested before visibility, so a stale link is reported as stale even when one of its
        // sides is gone.
        if (r.link_status == kStale) {
            r.item.status = kStale;
        } else if (r.link_status == kConfirmed && r.remote_visible && r.local_visible && r.item.local_track_id) {
            if (!holds(valid, r.item.local_track_id))
                r.item.status = kStale;
            else
                r.item.status = carried.insert(*r.item.local_track_id).second ? kConfirmed : kDuplicate;
        } else {
            r.item.status = kUnlinked;
        }
    }
}

// Also fills name, which the caller passes from its plan and which later names the destination.
tl::expected<std::vector<EntryRow>, AppError> local_entries(db::SqliteConnection& conn, const std::string& source_id,
                                                           std::string& name) {
    // The id arrives as text because server ids use the same parameter; it has to parse before
    // anything is read.
    const auto id = parse_local_id(source_id);
    if (!id) return tl::unexpected(AppError::other("invalid local playlist id"));
    auto source = source_row<LocalSourceRow>(conn, "SELECT name, is_smart FROM playlist WHERE id = ?", *id);
    if (!source) return tl::unexpected(std::move(source.error()));
    if (!*source) return tl::unexpected(AppError::other("local playlist not found"));
    name = std::move((*source)->name);
    if ((*source)->is_smart) return tl::unexpected(AppError::other("smart playlists must be materialized locally before conversion"));
    auto rows = read_entries<LocalEntryColumns>(conn, kLocalEntriesQuery, *id, [](LocalEntryColumns c) {
        EntryRow r;
        r.item.position = c.position;
        r.item.local_track_id = c.local_track_id;
        r.item.title = std::move(c.title);
        r.file_path = std::move(c.file_path);
        r.local_visible = c.is_available != 0;
        r.item.remote_track_id = std::move(c.remote_track_id);
        r.link_status = std::move(c.status);
        r.verified_full_hash = std::move(c.verified_full_hash);
        r.remote_full_hash = std::move(c.remote_full_hash);
        r.remote_visible = c.remote_visible != 0;
        return r;
    });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

tl::expected<std::vector<EntryRow>, AppError> server_entries(db::SqliteConnection& conn, const std::string& source_id,
                                                            std::string& name) {
    auto source = source_row<ServerSourceRow>(conn, "SELECT name FROM remote_playlist WHERE remote_id = ?", source_id);
    if (!source) return tl::unexpected(std::move(source.error()));
    if (!*source) return tl::unexpected(AppError::other("server playlist not found"));
    name = std::move((*source)->name);
    auto rows = read_entries<ServerEntryColumns>(conn, kServerEntriesQuery, source_id, [](ServerEntryColumns c) {
        EntryRow r;
        r.item.position = c.position;
        // An entry without a title shows its server id instead. This has to come before the next
        // line, which moves the id away.
        r.item.title = c.title ? std::move(*c.title) : c.track_remote_id;
        r.item.remote_track_id = std::move(c.track_remote_id);
        r.item.local_track_id = c.local_track_id;
        r.link_status = std::move(c.status);
        r.verified_full_hash = std::move(c.verified_full_hash);
        r.remote_full_hash = std::move(c.remote_full_hash);
        r.file_path = std::move(c.file_path);
        r.remote_visible = c.remote_visible != 0;
        r.local_visible = c.local_visible != 0;
        return r;
    });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

// The count is joined directly to why, so why has to begin with a space: 2 and " tracks that
// changed during conversion" give "playlist conversion blocked by 2 tracks that changed during
// conversion".
AppError blocked(std::uint64_t count, std::string_view why) {
    return AppError::other("playlist conversion blocked by " + std::to_string(count) + std::string(why));
}

// The destination from the plan's entries, on the conversion's transaction.
tl::expected<std::string, AppError> create_destination(db::SqliteConnection& tx, const PlaylistConversionPlan& plan) {
    if (plan.direction == links::kLocalToServer) {
        std::vector<std::string> tracks;
        // In a convertible plan each entry has both ids, since the confirmed status demands them,
        // so the test drops nothing there. It keeps the dereference valid for other plans.
        for (const auto& item : plan.items)
            if (item.remote_track_id) tracks.push_back(*item.remote_track_id);
        return remote::write::create_playlist(tx, plan.source_name, tracks);
    }
    // One time stamp serves both the playlist and the tracks appended to it.
    const auto now = clock::now_ms();
    auto id = playlist_repo::create(tx, {plan.source_name, kMaterializedDescription, "violet", "auto", "music", now});
    if (!id) return tl::unexpected(AppError(std::move(id.error())));
    std::vector<std::int64_t> tracks;
    // The plan is sorted by position, so the tracks are collected in playlist order.
    for (const auto& item : plan.items)
        if (item.local_track_id) tracks.push_back(*item.local_track_id);
    if (auto added = playlist_repo::append_tracks(tx, *id, tracks, now); !added)
        return tl::unexpected(AppError(std::move(added.error())));
    // The new id is returned as text so that both directions share one result type; convert parses
    // it back for the cover.
    return std::to_string(*id);
}

}  // namespace

tl::expected<PlaylistConversionPlan, AppError> build_preview(db::SqliteConnection& conn, const std::string& direction,
                                                            const std::string& source_id) {
    const bool to_server = direction == links::kLocalToServer;
    if (!to_server && direction != links::kServerToLocal)
        return tl::unexpected(AppError::other("invalid playlist conversion direction"));
    PlaylistConversionPlan plan{direction, source_id, {}, 0, 0, 0, false, {}};
    // source_name is filled through a reference, so the plan has to exist before the rows are
    // read.
    auto rows = to_server ? local_entries(conn, source_id, plan.source_name)
                          : server_entries(conn, source_id, plan.source_name);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    // Needs the rows first, and classification needs its results, which are keyed by local track
    // id.
    auto valid = revalidate(*rows);
    if (!valid) return tl::unexpected(std::move(valid.error()));
    // The rules differ: a local playlist may repeat a track, but two server entries may not lead
    // to the same local track.
    if (to_server)
        classify_local(*rows, *valid);
    else
        classify_server(*rows, *valid);

    plan.items.reserve(rows->size());
    for (auto& r : *rows) plan.items.push_back(std::move(r.item));
    // Stable, so entries sharing a position keep the query's order, which for a local playlist is
    // by track id.
    std::stable_sort(plan.items.begin(), plan.items.end(),
                     [](const ConversionItem& a, const ConversionItem& b) { return a.position < b.position; });
    plan.total_tracks = plan.items.size();
    // With 3 entries of which 2 are confirmed, 1 is blocked and can_convert is false. An empty
    // playlist gives 0 of 0, so it converts to an empty destination.
    plan.convertible_tracks = library::reconciliation::count_confirmed(plan.items);
    plan.blocked_tracks = plan.total_tracks - plan.convertible_tracks;
    plan.can_convert = plan.convertible_tracks >= plan.total_tracks;
    return plan;
}

tl::expected<PlaylistConversionPlan, AppError> preview_conversion(db::Pool& pool, const std::string& direction,
                                                                 const std::string& source_id) {
    // The playlist's row and its entries are read by separate statements, and another writer may
    // commit between them. The conversion makes its own plans, so an outdated preview decides
    // nothing.
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(std::move(conn.error())));
    return build_preview(**conn, direction, source_id);
}

tl::expected<PlaylistConversionResult, AppError> convert(const framework::AppHandle& app, const AppState& state,
                                                         const std::string& direction, const std::string& source_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    // The pool is reached through the lease inside active, which therefore has to outlive each use
    // of it.
    db::Pool& pool = *leased;

    // A plain begin: both checks read whole files, and other writers keep the
    // write lock until the destination's first write takes it.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    auto first = build_preview(**tx, direction, source_id);
    if (!first) return tl::unexpected(std::move(first.error()));
    // Nothing has been written up to here, so a refusal at this point has nothing to undo.
    if (!first->can_convert)
        return tl::unexpected(blocked(first->blocked_tracks, " unlinked, stale, ambiguous, or duplicate tracks"));
    auto destination = create_destination(**tx, *first);
    if (!destination) return tl::unexpected(std::move(destination.error()));
    // Repeats every check, since files can change while the first check and the writes run. Reads
    // in one SQLite transaction do not pick up other connections' commits, so a difference found
    // here comes mainly from the disk. This plan is only a gate: the destination was built from
    // the first.
    auto second = build_preview(**tx, direction, source_id);
    if (!second) return tl::unexpected(std::move(second.error()));
    if (!second->can_convert)
        return tl::unexpected(blocked(second->blocked_tracks, " tracks that changed during conversion"));
    // Each return above leaves the transaction uncommitted, so a destination written before a
    // failed second check is not kept.
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));

    // Other connections can see the new playlist only once it is committed; starting the follow-up
    // work earlier could miss it or act on one that is later rolled back.
    if (direction == links::kLocalToServer) {
        remote::drain::spawn_drain(app);
    } else if (auto id = parse_local_id(*destination)) {
        // Takes the pool and not the transaction: the playlist is already committed and stands
        // whatever becomes of its cover.
        larkspin::playlists::regenerate_auto_cover(pool, larkspin::playlists::cover_folders(state, profile_id), *id);
    }
    // The total is also the number of converted tracks, as a single blocked entry would have ended
    // the conversion above.
    return PlaylistConversionResult{direction, std::move(*destination), first->total_tracks};
}

}  // namespace larkspin::remote_library::playlists
