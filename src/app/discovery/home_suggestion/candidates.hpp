#pragma once
// The candidates of each kind of home suggestion, read from the listening
// history at one moment `now` (Unix ms): at most 20, in the order the choice
// indexes. Blocking: statements on the profile pool.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::home_suggestion {

struct SuggestionCandidate {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> artist_id;
    std::optional<std::int64_t> plays;
    std::optional<std::int64_t> last_played_at;
    std::optional<std::int64_t> artist_plays;
    std::optional<std::int64_t> added_at;
    std::optional<std::string> anchor_artist;
};

// Keeps `rows` in their order, at most `per_artist` of each artist (a row without
// an artist is never skipped and counts for nobody), and stops, leaving the rest
// unexamined, once `list_limit` rows are kept. Pure.
std::vector<SuggestionCandidate> collect_candidates(std::vector<SuggestionCandidate> rows, std::size_t per_artist,
                                                    std::size_t list_limit);

using Candidates = tl::expected<std::vector<SuggestionCandidate>, DatabaseError>;

// Played at least 3 times (qualifying plays), last played over 60 days ago; at
// most 1 per artist.
Candidates forgotten_candidates(db::Pool& pool, std::int64_t now);
// Each artist's newest never played track, artists with the most qualifying plays
// first; at most 2 per artist, a limit that never bites, as the query keeps one
// track per artist already.
Candidates unplayed_candidates(db::Pool& pool);
// Tracks not played for 30 days by the five most played artists of the last two
// weeks or artists similar to them, best fit to the recent energy and tempo
// first; at most 2 per artist. The similar-artist lookup's failure is the error.
tl::expected<std::vector<SuggestionCandidate>, CoreError> vibe_candidates(db::Pool& pool, std::int64_t now);

}  // namespace larkspin::home_suggestion
