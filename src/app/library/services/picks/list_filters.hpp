#pragma once
// Filters that the similar-artist enrichment, the online playlist import, the
// lyrics prefetch and the radio apply to the lists they work through. Each keeps
// the relative order of what it passes on.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/canonical/names.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::library {

namespace similar {

// The first hit (anything with a `name`) whose canonical name is exactly
// `sought`, itself a canonical name; none when no hit has it.
template <class Hit>
const Hit* matching_artist_hit(const std::vector<Hit>& hits, std::string_view sought) {
    for (const auto& hit : hits) {
        if (canonical::canonicalize(hit.name) == sought) return &hit;
    }
    return nullptr;
}

}  // namespace similar

namespace playlist_import {

// The tracks (anything with a `title`) whose title is not blank, titles untouched.
template <class Track>
std::vector<Track> titled_tracks(std::vector<Track> tracks) {
    std::vector<Track> kept;
    for (auto& track : tracks) {
        if (!text::trim_white_space(track.title).empty()) kept.push_back(std::move(track));
    }
    return kept;
}

}  // namespace playlist_import

namespace lyrics_prefetch {

// Several genres in one genre text are separated by this character.
inline constexpr std::string_view kGenreSeparator = "\x1F";

// Whether any genre of `genre_text` matches any of `excluded` under `matches`
// (one genre, one excluded genre -> bool), the lyrics settings' comparison.
template <class Matches>
bool genre_text_excluded(std::string_view genre_text, const std::vector<std::string>& excluded, Matches&& matches) {
    std::size_t start = 0;
    for (;;) {
        const auto end = genre_text.find(kGenreSeparator, start);
        const auto piece = genre_text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        for (const auto& one : excluded) {
            if (matches(piece, std::string_view(one))) return true;
        }
        if (end == std::string_view::npos) return false;
        start = end + kGenreSeparator.size();
    }
}

// The candidates (anything with an optional `genres` text) that are not left out
// for an excluded genre; a candidate without genre text stays.
template <class Candidate, class Matches>
std::vector<Candidate> drop_excluded_genres(std::vector<Candidate> candidates, const std::vector<std::string>& excluded,
                                            Matches&& matches) {
    std::vector<Candidate> kept;
    for (auto& candidate : candidates) {
        if (candidate.genres && genre_text_excluded(*candidate.genres, excluded, matches)) continue;
        kept.push_back(std::move(candidate));
    }
    return kept;
}

}  // namespace lyrics_prefetch

namespace radio {

// The candidates (anything with a `primary_artist`, plain or optional) by the
// seed's primary artist, then all the others; with no seed artist, everything
// is other.
template <class Candidate, class ArtistId>
std::pair<std::vector<Candidate>, std::vector<Candidate>> split_by_seed_artist(std::vector<Candidate> candidates,
                                                                               const std::optional<ArtistId>& seed) {
    std::pair<std::vector<Candidate>, std::vector<Candidate>> out;
    for (auto& candidate : candidates) {
        const bool by_seed = seed && candidate.primary_artist == *seed;
        (by_seed ? out.first : out.second).push_back(std::move(candidate));
    }
    return out;
}

}  // namespace radio

}  // namespace larkspin::library
