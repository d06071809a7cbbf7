/*
 * Replaces an artist whose name joins several names by one artist per name. split_artist reads the
 * name, cuts it with split_name and refuses when fewer than two pieces remain, all before it takes
 * the write lock. split_in_transaction then finds or creates the part artists, rewrites the
 * credits track by track, moves the primary-artist links and deletes the combined row if nothing
 * refers to it. Smart playlists are refreshed and events sent only after the commit, so a failed
 * split announces nothing.
 */
#include "app/library/artists/artist_split.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "app/library/library_change.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/canonical/names.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/wire/describe.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::artist_split {

namespace {

// ",", the full-width comma, the ideographic comma, the half-width ideographic comma.
constexpr std::array<std::string_view, 4> kSplitSeparators{",", "\xEF\xBC\x8C", "\xE3\x80\x81", "\xEF\xBD\xA4"};

// The refusal for a name with fewer than two non-empty pieces; the next text is for pieces that
// led to no artist other than the combined one.
constexpr std::string_view kSplitNoParts = "this artist name has no comma-separated parts to split";
constexpr std::string_view kSplitNoArtists = "splitting this artist produced no distinct artists";

// Rows are read by column name: a stored value of another type fails the split
// (rolled back) instead of being taken for a name, an id or a role.
struct SplitCredit {
    std::int64_t artist_id = 0;
    std::string role;
};

constexpr auto describe(wire::Tag<SplitCredit>) {
    return wire::record<SplitCredit>("SplitCredit", wire::field("artist_id", &SplitCredit::artist_id),
                                     wire::field("role", &SplitCredit::role));
}

struct SplitName {
    std::string name;
};

constexpr auto describe(wire::Tag<SplitName>) {
    return wire::record<SplitName>("SplitName", wire::field("name", &SplitName::name));
}

struct SplitTrack {
    std::int64_t track_id = 0;
};

constexpr auto describe(wire::Tag<SplitTrack>) {
    return wire::record<SplitTrack>("SplitTrack", wire::field("track_id", &SplitTrack::track_id));
}

// Reads the whole result into a vector before returning, so callers can change the same table
// while walking the rows.
template <class Row, class... Values>
tl::expected<std::vector<Row>, DatabaseError> split_rows(db::SqliteConnection& conn, std::string_view sql,
                                                         const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    return db::read_rows<Row>(**stmt);
}

// The artist's name; none when there is no such artist.
tl::expected<std::optional<std::string>, DatabaseError> split_artist_name(db::SqliteConnection& conn,
                                                                          std::int64_t artist_id) {
    auto rows = split_rows<SplitName>(conn, "SELECT name FROM artist WHERE id = ?", artist_id);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front().name);
}

// Reads the first column of the first row as an integer; a query without a row counts as 0.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> split_count(db::SqliteConnection& conn, std::string_view sql,
                                                      const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto more = (*stmt)->step();
    if (!more) return tl::unexpected(more.error());
    return *more ? (*stmt)->column_int64(0) : 0;
}

// Rewrites one track's credits: each credit of the combined artist becomes one
// credit per new artist with the same role; a repeated (artist, role) pair keeps
// only its first occurrence, so the table's key holds.
tl::expected<void, DatabaseError> relink_track(db::SqliteConnection& conn, std::int64_t track_id,
                                               std::int64_t combined, const std::vector<std::int64_t>& parts) {
    auto old_credits =
        split_rows<SplitCredit>(conn, "SELECT artist_id, role FROM track_artist WHERE track_id = ? ORDER BY position",
                                track_id);
    if (!old_credits) return tl::unexpected(old_credits.error());
    std::vector<SplitCredit> credits;
    std::set<std::pair<std::int64_t, std::string>> taken;
    // Appends a credit unless the same artist already has that role on this track. Example: a
    // track credits combined artist 5 and then artist 9, both with role "main", and 5 splits into
    // 9 and 12. The parts come first, giving 9 and 12, and the later credit of 9 is dropped as a
    // repeat.
    const auto keep = [&](std::int64_t artist, const std::string& role) {
        if (taken.emplace(artist, role).second) credits.push_back(SplitCredit{artist, role});
    };
    for (const auto& credit : *old_credits) {
        if (credit.artist_id != combined) keep(credit.artist_id, credit.role);
        else
            for (const auto part : parts) keep(part, credit.role);
    }
    // The new list is complete in memory by now, so the old rows can go. Clearing them first also
    // lets the inserts number positions from 0 without gaps, however many credits were added or
    // dropped.
    if (auto done = conn.execute("DELETE FROM track_artist WHERE track_id = ?", track_id); !done) return done;
    for (std::size_t position = 0; position < credits.size(); ++position) {
        auto done = conn.execute(
            "INSERT INTO track_artist (track_id, artist_id, role, position)\nVALUES (?, ?, ?, ?)", track_id,
            credits[position].artist_id, credits[position].role, static_cast<std::int64_t>(position));
        if (!done) return done;
    }
    return {};
}

// Whether anything still names the combined artist.
tl::expected<bool, DatabaseError> still_referenced(db::SqliteConnection& conn, std::int64_t artist_id) {
    // The first count that isn't zero ends the search. Album links and custom similar lists are
    // checked although the split doesn't move them, so an album still naming the combined artist
    // keeps its row alive.
    for (const std::string_view sql : {"SELECT COUNT(*) FROM track_artist WHERE artist_id = ?",
                                       "SELECT COUNT(*) FROM album WHERE artist_id = ?",
                                       "SELECT COUNT(*) FROM track WHERE primary_artist = ?"}) {
        auto count = split_count(conn, sql, artist_id);
        if (!count) return tl::unexpected(count.error());
        if (*count != 0) return true;
    }
    auto similar = split_count(conn, "SELECT COUNT(*) FROM artist_similar_custom WHERE artist_id = ? OR similar_artist_id = ?",
                               artist_id, artist_id);
    if (!similar) return tl::unexpected(similar.error());
    return *similar != 0;
}

// Must run inside the caller's transaction: it commits nothing itself, and an error can come after
// some tracks have already been rewritten.
tl::expected<SplitArtistResult, AppError> split_in_transaction(db::SqliteConnection& conn, std::int64_t artist_id,
                                                               const std::vector<std::string>& names) {
    std::vector<std::int64_t> parts;
    for (const auto& name : names) {
        auto id = scanner::upserts::upsert_artist(conn, name, std::nullopt);
        if (!id) return tl::unexpected(AppError(std::move(id.error())));
        // Skips a name that gave no id, one that resolved to the combined artist itself, and an id
        // already listed, as when two pieces lead to the same artist.
        if (*id && **id != artist_id && std::find(parts.begin(), parts.end(), **id) == parts.end())
            parts.push_back(**id);
    }
    // Stops before any credit is touched. With no parts, relink_track would simply drop the
    // combined artist's credits, and parts.front() below would have nothing to return.
    if (parts.empty()) return tl::unexpected(AppError::other(std::string(kSplitNoArtists)));

    SplitArtistResult result;
    // DISTINCT matters because an artist can hold several roles on one track, and each track
    // should be rewritten and counted once.
    auto tracks = split_rows<SplitTrack>(conn, "SELECT DISTINCT track_id FROM track_artist WHERE artist_id = ?", artist_id);
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));
    result.tracks_relinked = tracks->size();
    for (const auto& track : *tracks) {
        if (auto done = relink_track(conn, track.track_id, artist_id, parts); !done)
            return tl::unexpected(AppError(std::move(done.error())));
    }
    // A track has a single primary artist, so the first part takes that place.
    if (auto done = conn.execute("UPDATE track SET primary_artist = ? WHERE primary_artist = ?", parts.front(),
                                 artist_id);
        !done)
        return tl::unexpected(AppError(std::move(done.error())));

    // Has to follow the relinking and the primary-artist update, since the references they remove
    // would otherwise keep the row.
    auto referenced = still_referenced(conn, artist_id);
    if (!referenced) return tl::unexpected(AppError(std::move(referenced.error())));
    if (!*referenced) {
        if (auto done = conn.execute("DELETE FROM artist WHERE id = ?", artist_id); !done)
            return tl::unexpected(AppError(std::move(done.error())));
        result.phantom_deleted = true;
    }
    // The names are read back from the artist rows, so the result shows what is stored and not the
    // pieces that were looked up.
    for (const auto part : parts) {
        auto name = split_artist_name(conn, part);
        if (!name) return tl::unexpected(AppError(std::move(name.error())));
        result.artists.push_back(SplitArtistEntry{part, name->value_or(std::string())});
    }
    return result;
}

}  // namespace

// Walks the name byte by byte and cuts at each separator. "Alice,, Bob" gives "Alice", an empty
// piece that is dropped, and " Bob", trimmed to "Bob".
std::vector<std::string> split_name(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const auto piece = canonical::trim(name.substr(start, end - start));
        if (!piece.empty()) parts.emplace_back(piece);
    };
    for (std::size_t at = 0; at < name.size();) {
        // Stays 0 when no separator begins here; otherwise it holds that separator's length in
        // bytes, which is more than one for some, so the walk steps over all of it.
        std::size_t matched = 0;
        for (const auto separator : kSplitSeparators)
            if (name.substr(at).starts_with(separator)) matched = separator.size();
        if (matched == 0) {
            ++at;
            continue;
        }
        take(at);
        at += matched;
        start = at;
    }
    // No separator follows the last piece, so it is taken here; a name without separators comes
    // back whole.
    take(name.size());
    return parts;
}

tl::expected<SplitArtistResult, AppError> split_artist(const AppState& state, const framework::AppHandle* app,
                                                       std::int64_t artist_id,
                                                       std::optional<std::int64_t> expected_profile_id) {
    auto active = state.profile_pool_for(expected_profile_id);
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& pool = *active->first;

    auto name = pool.with_connection([&](db::SqliteConnection& conn) { return split_artist_name(conn, artist_id); });
    if (!name) return tl::unexpected(AppError(std::move(name.error())));
    if (!*name) return tl::unexpected(AppError::other("artist " + std::to_string(artist_id) + " not found"));
    const auto names = split_name(**name);
    // "Alice," is refused here too, since its empty second piece was dropped.
    if (names.size() < 2) return tl::unexpected(AppError::other(std::string(kSplitNoParts)));

    auto txn = state::profile_setting_write_lock(pool);
    if (!txn) return tl::unexpected(std::move(txn.error()));
    auto result = split_in_transaction(**txn, artist_id, names);
    if (!result) return result;  // the dropped transaction rolls back
    if (auto done = txn->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));

    // Runs on committed data and also when app is null; only the events below depend on app.
    refresh_smart_playlists(pool, app);
    if (app) {
        app->emit(watcher::kLibraryRescannedEvent, "null");
        app->emit("player:queue-changed", "null");
    }
    return result;
}

}  // namespace larkspin::library::artist_split
