#pragma once
// The user's hand-made mood decisions: a track put into a mood's radio or kept
// out of it, whatever its measures say. Blocking; call on the blocking pool.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/artwork/track_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::mood {

// In this order: the index of the presets and of the per-mood counts.
enum class Mood { Focus, Chill, Workout, Party, Sleep };
inline constexpr std::array<Mood, 5> kMoods = {Mood::Focus, Mood::Chill, Mood::Workout, Mood::Party, Mood::Sleep};

enum class OverrideKind { Include, Exclude };

constexpr auto describe(wire::Tag<Mood>) {
    return wire::enumeration<Mood>("Mood", {{Mood::Focus, "focus"},
                                            {Mood::Chill, "chill"},
                                            {Mood::Workout, "workout"},
                                            {Mood::Party, "party"},
                                            {Mood::Sleep, "sleep"}});
}

constexpr auto describe(wire::Tag<OverrideKind>) {
    return wire::enumeration<OverrideKind>("OverrideKind",
                                           {{OverrideKind::Include, "include"}, {OverrideKind::Exclude, "exclude"}});
}

// The lower-case text form, as stored and as the interface writes it.
std::string_view mood_name(Mood mood);
std::string_view override_kind_name(OverrideKind kind);

struct MoodOverrideEntry {
    OverrideKind kind = OverrideKind::Include;
    TrackView track;
};

constexpr auto describe(wire::Tag<MoodOverrideEntry>) {
    using T = MoodOverrideEntry;
    return wire::record<T>("MoodOverrideEntry", wire::field("kind", &T::kind), wire::field("track", &T::track));
}

struct TrackMoodOverride {
    Mood mood = Mood::Focus;
    OverrideKind kind = OverrideKind::Include;
    bool operator==(const TrackMoodOverride&) const = default;
};

constexpr auto describe(wire::Tag<TrackMoodOverride>) {
    using T = TrackMoodOverride;
    return wire::record<T>("TrackMoodOverride", wire::field("mood", &T::mood), wire::field("kind", &T::kind));
}

// Sets `kind` for every track in `track_ids`, or removes their overrides when
// `kind` is none; all in one write transaction sharing one time: every change
// stays or none does.
tl::expected<void, AppError> set_mood_override(const AppState& state, Mood mood,
                                               const std::vector<std::int64_t>& track_ids,
                                               std::optional<OverrideKind> kind);

// The mood's overrides with their tracks (available or not), latest first.
tl::expected<std::vector<MoodOverrideEntry>, AppError> list_mood_overrides(const AppState& state, Mood mood);

// One row of that listing: its mood and kind texts, matched exactly (case
// included); none for a text that names neither, and the row is skipped.
std::optional<TrackMoodOverride> override_from_row(std::string_view mood, std::string_view kind);

// Every mood in which the track is overridden, as the database returns them.
tl::expected<std::vector<TrackMoodOverride>, AppError> track_mood_overrides(const AppState& state,
                                                                           std::int64_t track_id);

}  // namespace larkspin::library::mood
