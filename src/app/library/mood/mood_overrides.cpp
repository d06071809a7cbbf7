/*
 * Stores and reads the include and exclude decisions in the profile database's mood_override
 * table. Writing goes through a single locked transaction; both listings go through override_rows,
 * which runs one query and returns all its rows. Moods and kinds are stored as text, and the
 * functions that write those texts also serve to read them back. Rows whose text matches no known
 * value are left out of the results instead of failing the call.
 */
#include "app/library/mood/mood_overrides.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/repository/result.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::library::mood {

namespace {

constexpr std::string_view kRemoveOverrideSql = "DELETE FROM mood_override WHERE mood = ? AND track_id = ?";
// A mood and track pair has at most one row. Changing include to exclude therefore overwrites the
// kind, and the new time moves the track to the front of the mood's listing.
constexpr std::string_view kUpsertOverrideSql =
    "INSERT INTO mood_override (mood, track_id, kind, added_at) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (mood, track_id) DO UPDATE SET kind = excluded.kind, added_at = excluded.added_at";
// Tracks set in one call share their added_at, so the track id decides their order and keeps it
// stable.
constexpr std::string_view kMoodOverridesSql =
    "SELECT track_id, kind FROM mood_override WHERE mood = ? ORDER BY added_at DESC, track_id ASC";
constexpr std::string_view kTrackOverridesSql = "SELECT mood, kind FROM mood_override WHERE track_id = ?";

// Mirrors the two columns that kMoodOverridesSql selects; a change to either must be made in both
// and in the description below.
struct OverrideTrackRow {
    std::int64_t track_id = 0;
    std::string kind;
};

constexpr auto describe(wire::Tag<OverrideTrackRow>) {
    using T = OverrideTrackRow;
    return wire::record<T>("OverrideTrackRow", wire::field("track_id", &T::track_id), wire::field("kind", &T::kind));
}

// The same for kTrackOverridesSql.
struct OverrideMoodRow {
    std::string mood;
    std::string kind;
};

constexpr auto describe(wire::Tag<OverrideMoodRow>) {
    using T = OverrideMoodRow;
    return wire::record<T>("OverrideMoodRow", wire::field("mood", &T::mood), wire::field("kind", &T::kind));
}

// Compares with the output of override_kind_name, so exactly the texts that are written can be
// read back.
std::optional<OverrideKind> override_kind_from(std::string_view text) {
    for (const auto kind : {OverrideKind::Include, OverrideKind::Exclude})
        if (override_kind_name(kind) == text) return kind;
    return std::nullopt;
}

// Searches kMoods, so a new mood must be added there as well as to the enum and mood_name, or its
// stored rows would be skipped.
std::optional<Mood> mood_from(std::string_view text) {
    for (const auto mood : kMoods)
        if (mood_name(mood) == text) return mood;
    return std::nullopt;
}

AppError override_db_error(DatabaseError error) { return AppError(repository::database_error(std::move(error))); }

// Binds the values to the placeholders in order and collects all rows while the connection is
// held. Inside the callback errors stay database errors; they become an AppError once, after it
// returns.
template <class Row, class... Values>
tl::expected<std::vector<Row>, AppError> override_rows(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<Row>(**stmt);
    });
    if (!rows) return tl::unexpected(override_db_error(std::move(rows.error())));
    return std::move(*rows);
}

}  // namespace

std::string_view mood_name(Mood mood) {
    switch (mood) {
        case Mood::Focus: return "focus";
        case Mood::Chill: return "chill";
        case Mood::Workout: return "workout";
        case Mood::Party: return "party";
        case Mood::Sleep: return "sleep";
    }
    // Reached only by a value outside the enumeration.
    return "focus";
}

std::string_view override_kind_name(OverrideKind kind) {
    return kind == OverrideKind::Include ? "include" : "exclude";
}

tl::expected<void, AppError> set_mood_override(const AppState& state, Mood mood,
                                               const std::vector<std::int64_t>& track_ids,
                                               std::optional<OverrideKind> kind) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // Taken before the write lock, so time spent waiting for the lock does not count.
    const std::int64_t now = clock::now_ms();
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    // An empty list runs no statement and still commits, which succeeds without changing anything.
    for (const std::int64_t id : track_ids) {
        auto done = kind ? (*tx)->execute(kUpsertOverrideSql, mood_name(mood), id, override_kind_name(*kind), now)
                         : (*tx)->execute(kRemoveOverrideSql, mood_name(mood), id);
        // The transaction rolls back as it goes out of scope.
        if (!done) return tl::unexpected(override_db_error(std::move(done.error())));
    }
    // Nothing is kept until this succeeds, so a failed commit is reported like a failed statement.
    if (auto committed = tx->commit(); !committed) return tl::unexpected(override_db_error(std::move(committed.error())));
    return {};
}

tl::expected<std::vector<MoodOverrideEntry>, AppError> list_mood_overrides(const AppState& state, Mood mood) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // The pool and the id come from one call, so the rows, the tracks and the artwork folder all
    // belong to the same profile.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    auto rows = override_rows<OverrideTrackRow>(*leased, kMoodOverridesSql, mood_name(mood));
    if (!rows) return tl::unexpected(std::move(rows.error()));
    const TrackRepository tracks(*leased);
    std::vector<MoodOverrideEntry> out;
    for (const auto& row : *rows) {
        auto track = tracks.get(row.track_id);
        // A failed lookup ends the whole listing, whereas a track that no longer exists, or a kind
        // that cannot be read, only drops its own row.
        if (!track) return tl::unexpected(AppError(std::move(track.error())));
        const auto kind = override_kind_from(row.kind);
        if (!*track || !kind) continue;
        out.push_back(MoodOverrideEntry{*kind, artwork::attach_artwork_paths(std::move(**track), artwork_dir)});
    }
    return out;
}

tl::expected<std::vector<TrackMoodOverride>, AppError> track_mood_overrides(const AppState& state,
                                                                           std::int64_t track_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = override_rows<OverrideMoodRow>(**leased, kTrackOverridesSql, track_id);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    std::vector<TrackMoodOverride> out;
    // A row of "focus" and "include" is kept; "Focus" and "include" is passed over, since the
    // match is exact.
    for (const auto& row : *rows)
        if (auto read = override_from_row(row.mood, row.kind)) out.push_back(*read);
    return out;
}

std::optional<TrackMoodOverride> override_from_row(std::string_view mood, std::string_view kind) {
    const auto parsed_mood = mood_from(mood);
    if (!parsed_mood) return std::nullopt;
    const auto parsed_kind = override_kind_from(kind);
    if (!parsed_kind) return std::nullopt;
    return TrackMoodOverride{*parsed_mood, *parsed_kind};
}

}  // namespace larkspin::library::mood
