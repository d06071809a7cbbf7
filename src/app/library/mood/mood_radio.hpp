#pragma once
// Mood radio: a list of up to 40 library tracks (or whole records, in album
// mode) that fit one mood, built from the stored analysis and the user's mood
// overrides. Read only; blocking. Playing the list is the interface's next step.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/mood/mood_overrides.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::library::mood_radio {

struct MoodRadioStart {
    std::vector<std::int64_t> track_ids;  // in play order
    bool album_ordered = false;
    bool operator==(const MoodRadioStart&) const = default;
};

constexpr auto describe(wire::Tag<MoodRadioStart>) {
    using T = MoodRadioStart;
    return wire::record<T>("MoodRadioStart", wire::field("trackIds", &T::track_ids),
                           wire::field("albumOrdered", &T::album_ordered));
}

struct MoodRadioCounts {
    std::int64_t focus = 0;
    std::int64_t chill = 0;
    std::int64_t workout = 0;
    std::int64_t party = 0;
    std::int64_t sleep = 0;
    std::int64_t analysed_tracks = 0;
    std::int64_t total_tracks = 0;
    std::int64_t overrides = 0;
    bool operator==(const MoodRadioCounts&) const = default;
};

constexpr auto describe(wire::Tag<MoodRadioCounts>) {
    using T = MoodRadioCounts;
    return wire::record<T>("MoodRadioCounts", wire::field("focus", &T::focus), wire::field("chill", &T::chill),
                           wire::field("workout", &T::workout), wire::field("party", &T::party),
                           wire::field("sleep", &T::sleep), wire::field("analysed_tracks", &T::analysed_tracks),
                           wire::field("total_tracks", &T::total_tracks), wire::field("overrides", &T::overrides));
}

// Available tracks the mood can draw on: its includes, and the tracks without an
// override for it that pass its filter.
tl::expected<std::int64_t, DatabaseError> count_for_mood(db::Pool& pool, mood::Mood mood);

// The available tracks with an override of that kind for the mood, in random order.
tl::expected<std::vector<std::int64_t>, DatabaseError> override_ids(db::Pool& pool, mood::Mood mood,
                                                                    mood::OverrideKind kind);

tl::expected<MoodRadioStart, AppError> start_mood_radio(const AppState& state, mood::Mood mood);

tl::expected<MoodRadioCounts, AppError> mood_radio_counts(const AppState& state);

}  // namespace larkspin::library::mood_radio
