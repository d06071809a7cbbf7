/*
 * Answers the home suggestion for a day and attempt on the active profile. A pinned suggestion is
 * returned as long as its track is still there; otherwise the kinds are tried in the order
 * rotation gives, and the first one with a candidate whose track record loads wins. Errors end the
 * search at once, while an empty result moves it on, and the helpers keep the two apart by
 * returning an optional inside an expected.
 */
#include "app/discovery/home_suggestion/home_suggestion.hpp"

#include "app/discovery/home_suggestion/candidates.hpp"
#include "app/discovery/home_suggestion/rules.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/repository/tracks.hpp"

namespace larkspin::home_suggestion {
namespace {

constexpr std::string_view kPinnedStillThere = "SELECT 1 FROM track WHERE id = ? AND is_available = 1";

using Found = tl::expected<std::optional<HomeSuggestion>, AppError>;

// The track with its artwork paths, or none when the library no longer has it.
tl::expected<std::optional<TrackView>, AppError> track_record(db::Pool& pool, std::int64_t track_id,
                                                                      const std::filesystem::path& artwork) {
    auto track = TrackRepository(pool).get(track_id);
    if (!track) return tl::unexpected(AppError(std::move(track.error())));
    if (!*track) return std::nullopt;
    return artwork::attach_artwork_paths(std::move(**track), artwork);
}

// Only the track is read afresh; the figures and the anchor name are handed back as pinned, so
// they stay as they were when the suggestion was chosen. None means the track is gone or
// unavailable and a new choice is due.
Found pinned_suggestion(db::Pool& pool, const PinnedSuggestion& pinned, const std::filesystem::path& artwork) {
    auto there = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<bool, DatabaseError> {
        auto stmt = conn.bound(kPinnedStillThere, pinned.track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->step();
    });
    if (!there) return tl::unexpected(AppError(std::move(there.error())));
    if (!*there) return std::nullopt;
    auto track = track_record(pool, pinned.track_id, artwork);
    if (!track) return tl::unexpected(std::move(track.error()));
    if (!*track) return std::nullopt;
    // Filled by position, so the values must follow the member order; swapping two optional
    // numbers would still compile.
    return HomeSuggestion{pinned.kind,         std::move(**track),  pinned.plays,   pinned.last_played_at,
                          pinned.anchor_artist, pinned.artist_plays, pinned.added_at};
}

tl::expected<std::vector<SuggestionCandidate>, AppError> candidates_of(db::Pool& pool, SuggestionKind kind,
                                                                       std::int64_t now) {
    // Generic because the collectors fail with different types, DatabaseError or CoreError, and
    // both become an AppError here.
    const auto lifted = [](auto result) -> tl::expected<std::vector<SuggestionCandidate>, AppError> {
        if (!result) return tl::unexpected(AppError(std::move(result.error())));
        return std::move(*result);
    };
    switch (kind) {
        case SuggestionKind::Forgotten: return lifted(forgotten_candidates(pool, now));
        case SuggestionKind::Vibe: return lifted(vibe_candidates(pool, now));
        case SuggestionKind::Unplayed: return lifted(unplayed_candidates(pool));
    }
    return std::vector<SuggestionCandidate>{};
}

}  // namespace

tl::expected<std::optional<HomeSuggestion>, AppError> get_home_suggestion(const AppState& state, std::int64_t day,
                                                                          std::uint32_t attempt,
                                                                          const std::optional<PinnedSuggestion>& pinned) {
    auto active = state.profile_pool_for(std::nullopt);
    if (!active) return tl::unexpected(std::move(active.error()));
    // Borrowed from `active`, which has to stay alive for the rest of the function.
    db::Pool& pool = *active->first;
    const auto artwork = state.paths().profile_artwork_dir(active->second);
    if (pinned) {
        auto kept = pinned_suggestion(pool, *pinned, artwork);
        // Returns an error as well as a found suggestion; only a pinned track that is gone falls
        // through to a new choice.
        if (!kept || *kept) return kept;
    }
    // Taken once, so every kind is judged at the same moment.
    const std::int64_t now = clock::now_ms();
    for (const SuggestionKind kind : rotation(day, attempt)) {
        auto candidates = candidates_of(pool, kind, now);
        if (!candidates) return tl::unexpected(std::move(candidates.error()));
        // Must come before the remainder below, which would otherwise divide by zero.
        if (candidates->empty()) continue;
        // The remainder brings any value into the list: 47 with 20 candidates picks index 7. A
        // list of another length can turn the same value into another track.
        const auto& chosen = (*candidates)[choice_value(day, attempt, kind) % candidates->size()];
        auto track = track_record(pool, chosen.track_id, artwork);
        if (!track) return tl::unexpected(std::move(track.error()));
        // The record can be gone although the candidate was just read. The search then goes to the
        // next kind, not to the next candidate of this one.
        if (!*track) continue;
        return HomeSuggestion{kind,           std::move(**track), chosen.plays,   chosen.last_played_at,
                              chosen.anchor_artist, chosen.artist_plays, chosen.added_at};
    }
    return std::nullopt;
}

}  // namespace larkspin::home_suggestion
