/*
 * Keeps playlist placeholders in their place among the tracks and turns them into entries once a
 * scan brings in a matching track. A placeholder's position names the playlist entry it stands
 * before, and its ordinal orders it among the placeholders of that same gap. close_gap and
 * move_gap renumber the placeholders when an entry goes or moves. After a scan, fill_after_scan
 * loads placeholders and candidates, lets the matcher pair them, and applies the pairs through
 * fill_one in one write transaction. The scan's entry point at the end logs a failure and reports
 * the playlists that changed.
 */
#include "core/repository/placeholders.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/base/blocking_task.hpp"
#include "core/base/strings.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::playlist_placeholder {

using repository::database_error;
using repository::lift;
using repository::Result;

namespace {

// Parameter 2 is the gap that will receive placeholders and parameter 3 the gap they come from.
// With ordinals 0 and 1 at the target, 0 and 1 at the source become 2 and 3; with an empty target
// they stay as they are.
constexpr std::string_view kShiftOrdinals =
    "UPDATE playlist_placeholder SET ordinal = ordinal + (SELECT COALESCE(MAX(ordinal) + 1, 0)"
    " FROM playlist_placeholder WHERE playlist_id = ?1 AND position = ?2)"
    " WHERE playlist_id = ?1 AND position = ?3";
// The inner ORDER BY gives the artists in their credited order. The separator char(31) is the one
// split_artists cuts at, so the two must change together. A track without artists gives null, not
// an empty text.
constexpr std::string_view kCandidates =
    "SELECT t.id AS id, t.title AS title, t.duration_ms AS duration_ms, t.file_path AS file_path,"
    " (SELECT GROUP_CONCAT(name, char(31)) FROM ("
    "SELECT ar.name FROM track_artist ta JOIN artist ar ON ar.id = ta.artist_id"
    " WHERE ta.track_id = t.id ORDER BY ta.position)) AS artists,"
    " (SELECT tt.value FROM track_tag tt WHERE tt.track_id = t.id AND tt.key = 'ISRC' COLLATE NOCASE LIMIT 1) AS isrc"
    " FROM track t WHERE t.is_available = 1";
constexpr std::string_view kCount = "SELECT COUNT(*) FROM playlist_placeholder";

// One available track as the candidates query gives it, read by column name: a
// value of another storage class fails the matching rather than reading as 0.
struct PlaceholderCandidateRow {
    std::int64_t id = 0;
    std::string title;
    std::int64_t duration_ms = 0;
    std::string file_path;
    std::optional<std::string> artists;  // joined with U+001F
    std::optional<std::string> isrc;     // the first ISRC tag, as stored
};

constexpr auto describe(wire::Tag<PlaceholderCandidateRow>) {
    using T = PlaceholderCandidateRow;
    return wire::record<T>("PlaceholderCandidateRow", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("duration_ms", &T::duration_ms), wire::field("file_path", &T::file_path),
                           wire::field("artists", &T::artists), wire::field("isrc", &T::isrc));
}
constexpr bool null_reads_zero(wire::Tag<PlaceholderCandidateRow>) { return true; }
// The sort order is also the order in which fill_after_scan applies matches: by playlist, then
// from the top of each one down.
constexpr std::string_view kLoad =
    "SELECT id, playlist_id, position, ordinal, title, artist, album, duration_ms, isrc, locator, source, added_at"
    " FROM playlist_placeholder ORDER BY playlist_id, position, ordinal, id";
constexpr std::string_view kTrackAvailable = "SELECT EXISTS (SELECT 1 FROM track WHERE id = ? AND is_available = 1)";
constexpr std::string_view kPlaceholder = "SELECT playlist_id, position, ordinal FROM playlist_placeholder WHERE id = ?";
constexpr std::string_view kDeletePlaceholder = "DELETE FROM playlist_placeholder WHERE id = ?";
constexpr std::string_view kEntryExists =
    "SELECT EXISTS (SELECT 1 FROM playlist_track WHERE playlist_id = ? AND track_id = ?)";
constexpr std::string_view kTouchPlaylist = "UPDATE playlist SET updated_at = ? WHERE id = ?";
constexpr std::string_view kShiftEntries =
    "UPDATE playlist_track SET position = position + 1 WHERE playlist_id = ? AND position >= ?";
// Moves on what stands after the filled placeholder: the later gaps, and the rest of its own gap,
// which then stands before the entry after the new one.
constexpr std::string_view kShiftPlaceholders =
    "UPDATE playlist_placeholder SET position = position + 1"
    " WHERE playlist_id = ? AND (position > ? OR (position = ? AND ordinal > ?))";
constexpr std::string_view kInsertEntry =
    "INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";

constexpr std::string_view kCloseGap =
    "UPDATE playlist_placeholder SET position = position - 1 WHERE playlist_id = ? AND position > ?";
constexpr std::string_view kGapTowardEnd =
    "UPDATE playlist_placeholder SET position = position - 1 WHERE playlist_id = ? AND position > ? AND position <= ?";
// The upper bound includes the old slot: the placeholders before the moved track
// go up with the gap it leaves.
constexpr std::string_view kGapTowardStart =
    "UPDATE playlist_placeholder SET position = position + 1 WHERE playlist_id = ? AND position >= ? AND position <= ?";

constexpr std::string_view kPlaceholdersLogTarget = "larkspin::playlist_import";

template <class... Values>
tl::expected<void, DatabaseError> run(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

// The first column of the statement's single row as an integer.
template <class... Values>
tl::expected<std::int64_t, DatabaseError> scalar(db::SqliteConnection& conn, std::string_view sql,
                                                 const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return tl::unexpected(db::missing_row_error());
    return (*stmt)->column_int64(0);
}

// Null gives no artists, while an empty text gives one empty name. "A", the separator and "B" give
// two names; the last piece has no separator after it, so it is added before the loop ends.
std::vector<std::string> split_artists(const std::optional<std::string>& joined) {
    std::vector<std::string> out;
    if (!joined) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = joined->find('\x1f', start);
        out.push_back(joined->substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) return out;
        start = cut + 1;
    }
}

}  // namespace

// Turns "us-rc1-76-07839" into "USRC17607839", so that codes written differently compare equal.
// The length is checked after the separators are gone, and any other character, including other
// non-ASCII bytes, makes the answer empty.
std::optional<std::string> normalize_isrc(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '-') continue;
        // U+00A0 in UTF-8.
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        out += base::to_upper_ascii(c);
    }
    if (out.size() != 12) return std::nullopt;
    for (const char c : out)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    return out;
}

tl::expected<void, DatabaseError> shift_ordinals(db::SqliteConnection& conn, std::int64_t playlist_id,
                                                 std::int64_t target_position, std::int64_t source_position) {
    return run(conn, kShiftOrdinals, playlist_id, target_position, source_position);
}

// For use when the entry at `position` leaves the playlist: the gap before it and the gap after it
// become one. Closing 3 first renumbers the placeholders at 4 to follow those at 3, then moves 4
// to 3, 5 to 4 and so on. Without the first step both groups would share ordinals and mix. Only
// placeholders are changed; the entries' own positions are not touched here.
tl::expected<void, DatabaseError> close_gap(db::SqliteConnection& conn, std::int64_t playlist_id,
                                            std::int64_t position) {
    if (auto r = shift_ordinals(conn, playlist_id, position, position + 1); !r) return r;
    return run(conn, kCloseGap, playlist_id, position);
}

// Follows an entry that moves from the old to the new position. In both directions the gaps on
// either side of the old slot merge, so the ordinals after it are raised first. Moving 2 to 5
// takes the placeholders at 3 to 5 down by one, those at 3 joining 2. Moving 5 to 2 takes those at
// 2 to 5 up by one, those at 5 joining 6, where the raised ordinals keep them in front.
tl::expected<void, DatabaseError> move_gap(db::SqliteConnection& conn, std::int64_t playlist_id,
                                           std::int64_t old_position, std::int64_t new_position) {
    if (old_position == new_position) return {};
    if (auto r = shift_ordinals(conn, playlist_id, old_position, old_position + 1); !r) return r;
    if (old_position < new_position) return run(conn, kGapTowardEnd, playlist_id, old_position, new_position);
    return run(conn, kGapTowardStart, playlist_id, new_position, old_position);
}

Result<std::vector<LibraryCandidate>> candidate_tracks(db::Pool& pool) {
    return lift(pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryCandidate>, DatabaseError> {
        auto stmt = conn.bound(kCandidates);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<PlaceholderCandidateRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        std::vector<LibraryCandidate> out;
        out.reserve(rows->size());
        for (auto& row : *rows) {
            LibraryCandidate track{row.id, std::move(row.title), row.duration_ms, std::move(row.file_path),
                                 split_artists(row.artists), std::nullopt};
            // A malformed code leaves the candidate without one; the track can still be matched by
            // its other fields.
            if (row.isrc) track.isrc = normalize_isrc(*row.isrc);
            out.push_back(std::move(track));
        }
        return out;
    }));
}

// Needs a transaction held by the caller, since a failure midway leaves the earlier writes for it
// to undo. Filling the placeholder with ordinal 1 of three at position 3 puts the track at 3:
// ordinal 0 stays before it, ordinal 2 moves to position 4, and the old entry 3 becomes 4. All
// later gaps move along, so no two merge and no ordinal needs to change.
tl::expected<FillOutcome, DatabaseError> fill_one(db::SqliteConnection& tx, std::int64_t placeholder_id,
                                                  std::int64_t track_id, std::int64_t now) {
    std::int64_t playlist_id = 0;
    std::int64_t position = 0;
    std::int64_t ordinal = 0;
    {
        auto stmt = tx.bound(kPlaceholder, placeholder_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return FillOutcome::PlaceholderGone;
        playlist_id = (*stmt)->column_int64(0);
        position = (*stmt)->column_int64(1);
        ordinal = (*stmt)->column_int64(2);
    }
    if (auto r = run(tx, kDeletePlaceholder, placeholder_id); !r) return tl::unexpected(r.error());
    auto present = scalar(tx, kEntryExists, playlist_id, track_id);
    if (!present) return tl::unexpected(present.error());
    // The playlist has the track already, so the placeholder just goes. Nothing is shifted,
    // because a placeholder takes up no entry position.
    if (*present != 0) {
        if (auto r = run(tx, kTouchPlaylist, now, playlist_id); !r) return tl::unexpected(r.error());
        return FillOutcome::AlreadyPresent;
    }
    if (auto r = run(tx, kShiftEntries, playlist_id, position); !r) return tl::unexpected(r.error());
    if (auto r = run(tx, kShiftPlaceholders, playlist_id, position, position, ordinal); !r)
        return tl::unexpected(r.error());
    if (auto r = run(tx, kInsertEntry, playlist_id, track_id, position, now); !r) return tl::unexpected(r.error());
    if (auto r = run(tx, kTouchPlaylist, now, playlist_id); !r) return tl::unexpected(r.error());
    return FillOutcome::Inserted;
}

Result<std::vector<std::int64_t>> fill_after_scan(db::Pool& pool, std::int64_t now, const Matcher& matcher) {
    // Counting first spares a library without placeholders the reading of all its tracks.
    auto count = lift(pool.with_connection([](db::SqliteConnection& conn) { return scalar(conn, kCount); }));
    if (!count) return tl::unexpected(count.error());
    if (*count == 0) return std::vector<std::int64_t>{};

    auto placeholders =
        lift(pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<PlaceholderRow>, DatabaseError> {
            auto stmt = conn.bound(kLoad);
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<PlaceholderRow>(**stmt);
        }));
    if (!placeholders) return tl::unexpected(placeholders.error());

    auto candidates = candidate_tracks(pool);
    if (!candidates) return tl::unexpected(candidates.error());
    if (candidates->empty()) return std::vector<std::int64_t>{};

    // A matcher that ends abnormally fails the fill like one that answers an
    // error: the scan that called the fill goes on either way.
    auto ran = base::run_blocking_task([&] { return matcher(*placeholders, std::move(*candidates)); });
    // Brings both kinds of failure, the task's own and the matcher's, into one result.
    tl::expected<std::vector<PlaceholderMatch>, std::string> matches =
        ran ? std::move(*ran) : tl::unexpected(std::move(ran.error()));
    if (!matches) return tl::unexpected(CoreError::other("placeholder match join: " + matches.error()));
    if (matches->empty()) return std::vector<std::int64_t>{};

    // Applied in the order the placeholders were loaded, whatever order the matcher
    // answered in, so the first of two placeholders matching one track gets the entry.
    std::unordered_map<std::int64_t, std::size_t> load_order;
    for (std::size_t i = 0; i < placeholders->size(); ++i) load_order.emplace((*placeholders)[i].id, i);
    // A match whose placeholder was not loaded sorts last, as the map's size is above every index
    // in it. Matches for the same placeholder keep the matcher's order.
    std::stable_sort(matches->begin(), matches->end(), [&](const PlaceholderMatch& a, const PlaceholderMatch& b) {
        const auto ia = load_order.find(a.placeholder_id);
        const auto ib = load_order.find(b.placeholder_id);
        const std::size_t na = ia == load_order.end() ? load_order.size() : ia->second;
        const std::size_t nb = ib == load_order.end() ? load_order.size() : ib->second;
        return na < nb;
    });

    // The write transaction opens only now, so writers do not wait for the matching. The library
    // may have changed meanwhile, which is why each match is checked again below. An early return
    // skips the commit for all matches together.
    auto tx = write_lock::begin_write(pool, "playlist_placeholder");
    if (!tx) return tl::unexpected(database_error(tx.error()));
    std::vector<std::int64_t> changed;
    for (const auto& match : *matches) {
        auto available = scalar(**tx, kTrackAvailable, match.track_id);
        if (!available) return tl::unexpected(database_error(available.error()));
        // The placeholder stays and can be filled after a later scan.
        if (*available == 0) continue;
        auto outcome = fill_one(**tx, match.placeholder_id, match.track_id, now);
        if (!outcome) return tl::unexpected(database_error(outcome.error()));
        // A track already present still counts as a change, because its placeholder was removed.
        // The playlist reported is the one named in the match, while fill_one works on the one
        // stored with the placeholder, so a matcher must pass that id on unchanged.
        if (*outcome == FillOutcome::PlaceholderGone) continue;
        if (std::find(changed.begin(), changed.end(), match.playlist_id) == changed.end())
            changed.push_back(match.playlist_id);
    }
    if (auto r = tx->commit(); !r) return tl::unexpected(database_error(r.error()));
    return changed;
}

}  // namespace larkspin::playlist_placeholder

namespace larkspin::playlist_import {

// Sums up which tracks of the folder are available: ids 4, 7 and 9 give 3 and 20, and without 7
// they give 2 and 13. SUM over no rows is null, so COALESCE makes an empty folder 0 and 0.
repository::Result<FolderSignature> folder_signature(db::Pool& pool, std::int64_t folder_id) {
    return repository::lift(pool.with_connection([folder_id](db::SqliteConnection& conn) -> tl::expected<FolderSignature, DatabaseError> {
        auto stmt = conn.bound(
            "SELECT COUNT(*), COALESCE(SUM(id), 0) FROM track WHERE folder_id = ? AND is_available = 1", folder_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return tl::unexpected(db::missing_row_error());
        return FolderSignature{(*stmt)->column_int64(0), (*stmt)->column_int64(1)};
    }));
}

// A signature that could be read only once counts as a change; two failed readings count as none.
bool signature_changed(const repository::Result<FolderSignature>& before,
                       const repository::Result<FolderSignature>& after) {
    if (before.has_value() != after.has_value()) return true;
    return before && *before != *after;
}

// Returns nothing to the scan, as a failed fill is only logged. The callback runs after the
// commit, once for each changed playlist, so it can already read the new entries.
void fill_placeholders_after_scan(db::Pool& pool, std::int64_t now, const playlist_placeholder::Matcher& matcher,
                                  const std::function<void(std::int64_t)>& playlist_changed) {
    auto changed = playlist_placeholder::fill_after_scan(pool, now, matcher);
    if (!changed) {
        log::warn(playlist_placeholder::kPlaceholdersLogTarget, "filling playlist placeholders failed (non-fatal)",
                  {{"err", changed.error().to_string()}});
        return;
    }
    if (changed->empty()) return;
    log::info(playlist_placeholder::kPlaceholdersLogTarget, "placeholders filled after scan",
              {{"playlists", changed->size()}});
    // The callback is optional, and calling an empty std::function would throw.
    if (!playlist_changed) return;
    for (const std::int64_t id : *changed) playlist_changed(id);
}

}  // namespace larkspin::playlist_import
