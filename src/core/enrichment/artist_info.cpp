/*
 * Turns one MusicBrainz artist record into the flat record of nullable texts that is stored, with
 * no database access of its own.
 */
#include "core/enrichment/artist_info.hpp"

#include "core/enrichment/release_summary.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::enrichment::musicbrainz {
namespace {

std::optional<std::string> unless_empty(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

}  // namespace

MusicBrainzArtistInfo artist_info(const metadata::musicbrainz::ArtistSummary& artist) {
    MusicBrainzArtistInfo info;
    info.artist_mbid = artist.id;
    info.name = unless_empty(artist.name);
    info.disambiguation = unless_empty(artist.disambiguation);
    // Type, country and the life span's dates skip unless_empty and are taken over as they come;
    // an absent area or life span leaves its fields null.
    info.kind = artist.type;
    info.country = artist.country;
    if (artist.area) info.area = unless_empty(artist.area->name);
    if (artist.life_span) {
        info.begin_date = artist.life_span->begin;
        info.end_date = artist.life_span->end;
    }
    // Writing JSON never fails (bad UTF-8 is replaced), so the list is always stored.
    if (const auto genres = top_genres(artist.genres); !genres.empty()) info.genres = wire::to_json(genres);
    return info;
}

}  // namespace larkspin::enrichment::musicbrainz
