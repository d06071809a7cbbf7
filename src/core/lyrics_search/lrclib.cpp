#include "core/lyrics_search/lrclib.hpp"

#include <cmath>

#include "core/base/strings.hpp"
#include "core/lyrics_search/body.hpp"
#include "core/lyrics_search/text_matching.hpp"
#include "core/text/percent.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics_search::lrclib {
namespace {

constexpr double kLrclibAccept = 65.0;
constexpr double kConfirmation = 90.0;
constexpr double kTieWindow = 0.001;

// How many synced hits of the answer name the same artist and a title like this
// one's that also matches the term.
std::size_t support_of(const SearchTrack& track, std::span<const SearchTrack> tracks, std::string_view term) {
    std::size_t support = 0;
    for (const SearchTrack& other : tracks)
        if (non_blank(other.synced_lyrics) && base::equals_ignore_ascii_case(other.artist_name, track.artist_name) &&
            similarity(other.track_name, track.track_name) >= kConfirmation &&
            similarity(other.track_name, term) >= kConfirmation)
            ++support;
    return support;
}

// `id` as one path segment: every byte but the unreserved ones escaped, so a "/",
// "?" or "#" in it cannot reach another address on the server, and the dots of
// an id that is "." or ".." escaped too, which the request would otherwise take
// as a step up ("/api/get/.." asks for "/api/").
std::string id_segment(std::string_view id) {
    if (id == "." || id == "..") return id.size() == 1 ? "%2E" : "%2E%2E";
    return text::percent_encode(id);
}

}  // namespace

bool non_blank(const std::optional<std::string>& text) {
    return text && !text::trim_white_space(*text).empty();
}

std::optional<std::string> id_text(const wire::Value& id) {
    if (const auto* s = id.if_string()) return *s;
    if (id.is_integer() || id.is_number()) return id.dump();
    return std::nullopt;
}

std::optional<SearchTrack> best_track(std::span<const SearchTrack> tracks, std::string_view term) {
    const SearchTrack* best = nullptr;
    double best_score = -1;
    bool best_synced = false;
    std::size_t best_support = 0;
    for (const SearchTrack& track : tracks) {
        if (!id_text(track.id)) continue;
        const double score = similarity(track.artist_name + " - " + track.track_name, term);
        const bool synced = non_blank(track.synced_lyrics);
        const std::size_t support = support_of(track, tracks, term);
        bool replace = false;
        if (score > best_score + kTieWindow)
            replace = true;
        else if (std::abs(score - best_score) <= kTieWindow)
            replace = synced == best_synced ? support > best_support : synced && !best_synced;
        if (replace) {
            best = &track;
            best_score = score;
            best_synced = synced;
            best_support = support;
        }
    }
    if (!best || best_score < kLrclibAccept) return std::nullopt;
    return *best;
}

QueryResult search(const Client& client, const SearchRequest& request) {
    const std::string& base = client.settings->lrclib_base;
    const metadata::QueryPair query[] = {{"q", request.term}};
    auto found = get(client, base + "/api/search", query);
    if (!found) return tl::unexpected(std::move(found.error()));
    auto body = read_body(*found);
    if (!body) return tl::unexpected(std::move(body.error()));
    auto tracks = read_search_tracks(*body);
    if (!tracks) return tl::unexpected(json_error(std::move(tracks.error())));

    const auto chosen = best_track(*tracks, request.term);
    if (!chosen) return ProviderHit{};
    // The id is the service's text: it goes as one path segment.
    auto track = get(client, base + "/api/get/" + id_segment(*id_text(chosen->id)), {});
    if (!track) return tl::unexpected(std::move(track.error()));
    auto track_body = read_body(*track);
    if (!track_body) return tl::unexpected(std::move(track_body.error()));
    auto lyrics = read_get_track(*track_body);
    if (!lyrics) return tl::unexpected(json_error(std::move(lyrics.error())));

    HitTexts hit;
    if (non_blank(lyrics->synced_lyrics)) hit.synced = std::move(lyrics->synced_lyrics);
    if (non_blank(lyrics->plain_lyrics)) hit.plain = std::move(lyrics->plain_lyrics);
    return hit;
}

}  // namespace larkspin::lyrics_search::lrclib
