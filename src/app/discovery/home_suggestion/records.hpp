#pragma once
// The home screen's suggested track: its kind, the answer with the track record
// and the facts that explain the choice, and the pinned suggestion the interface
// sends back (the answer's form with the track's id in place of the track).
#include <cstdint>
#include <optional>
#include <string>

#include "core/artwork/track_paths.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::home_suggestion {

// The numbers order the rotation and enter the choice of a candidate.
enum class SuggestionKind : std::uint8_t { Forgotten = 0, Vibe = 1, Unplayed = 2 };
constexpr auto describe(wire::Tag<SuggestionKind>) {
    return wire::enumeration<SuggestionKind>("SuggestionKind", {{SuggestionKind::Forgotten, "forgotten"},
                                                                {SuggestionKind::Vibe, "vibe"},
                                                                {SuggestionKind::Unplayed, "unplayed"}})
        .accepting_single_key_object();
}

struct PinnedSuggestion {
    SuggestionKind kind = SuggestionKind::Forgotten;
    std::int64_t track_id = 0;
    std::optional<std::int64_t> plays;
    std::optional<std::int64_t> last_played_at;
    std::optional<std::string> anchor_artist;
    std::optional<std::int64_t> artist_plays;
    std::optional<std::int64_t> added_at;
    bool operator==(const PinnedSuggestion&) const = default;
};
constexpr auto describe(wire::Tag<PinnedSuggestion>) {
    using P = PinnedSuggestion;
    return wire::record<P>("PinnedSuggestion", wire::field("kind", &P::kind), wire::field("trackId", &P::track_id),
                           wire::field("plays", &P::plays), wire::field("lastPlayedAt", &P::last_played_at),
                           wire::field("anchorArtist", &P::anchor_artist), wire::field("artistPlays", &P::artist_plays),
                           wire::field("addedAt", &P::added_at));
}

struct HomeSuggestion {
    SuggestionKind kind = SuggestionKind::Forgotten;
    TrackView track;
    std::optional<std::int64_t> plays;           // forgotten: the track's qualifying plays
    std::optional<std::int64_t> last_played_at;  // forgotten: its last play of any length
    std::optional<std::string> anchor_artist;    // vibe: the recently played artist it came through
    std::optional<std::int64_t> artist_plays;    // unplayed: the qualifying plays of its artist
    std::optional<std::int64_t> added_at;        // unplayed: when it entered the library
};
constexpr auto describe(wire::Tag<HomeSuggestion>) {
    using H = HomeSuggestion;
    return wire::record<H>("HomeSuggestion", wire::field("kind", &H::kind), wire::field("track", &H::track),
                           wire::field("plays", &H::plays), wire::field("lastPlayedAt", &H::last_played_at),
                           wire::field("anchorArtist", &H::anchor_artist), wire::field("artistPlays", &H::artist_plays),
                           wire::field("addedAt", &H::added_at));
}

}  // namespace larkspin::home_suggestion
