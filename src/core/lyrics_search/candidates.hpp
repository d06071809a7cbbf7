#pragma once
// The choice of Musixmatch and NetEase among their search results: each usable
// result scored against the term, the best kept with ties going to the later
// one, and nothing unless it scores at least the acceptance line.
#include <cstdint>
#include <optional>

#include "core/wire/value.hpp"

namespace larkspin::lyrics_search {

// A usable result: its similarity with the term and the service's id.
struct ScoredId {
    double score = 0;
    std::int64_t id = 0;
};

// Both services accept a result from this score on.
inline constexpr double kCandidateAccept = 65.0;

// `score` gives a usable element's ScoredId, or none for an unusable one.
template <class Score>
std::optional<std::int64_t> best_scored_id(const wire::Value::Array& results, Score score) {
    std::optional<ScoredId> best;
    for (const wire::Value& result : results) {
        auto scored = score(result);
        if (scored && (!best || scored->score >= best->score)) best = scored;
    }
    if (!best || best->score < kCandidateAccept) return std::nullopt;
    return best->id;
}

}  // namespace larkspin::lyrics_search
