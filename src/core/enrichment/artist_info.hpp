#pragma once
// The MusicBrainz details stored when the user accepts an artist match, built
// from MusicBrainz's artist record and answered as the artist's MusicBrainz
// record. Pure; any thread.
#include <optional>
#include <string>

#include "core/metadata/musicbrainz_records.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::enrichment {

// `genres` is a JSON array of names.
struct MusicBrainzArtistInfo {
    std::optional<std::string> artist_mbid;
    std::optional<std::string> name;
    std::optional<std::string> disambiguation;
    std::optional<std::string> kind;
    std::optional<std::string> country;
    std::optional<std::string> area;
    std::optional<std::string> begin_date;
    std::optional<std::string> end_date;
    std::optional<std::string> genres;
    bool operator==(const MusicBrainzArtistInfo&) const = default;
};

constexpr auto describe(wire::Tag<MusicBrainzArtistInfo>) {
    using T = MusicBrainzArtistInfo;
    return wire::record<T>("MusicBrainzArtistInfo", wire::field("artist_mbid", &T::artist_mbid),
                           wire::field("name", &T::name), wire::field("disambiguation", &T::disambiguation),
                           wire::field("kind", &T::kind), wire::field("country", &T::country),
                           wire::field("area", &T::area), wire::field("begin_date", &T::begin_date),
                           wire::field("end_date", &T::end_date), wire::field("genres", &T::genres));
}

namespace musicbrainz {

// Empty name, disambiguation and area become null; the genres are the record's
// top genres as a compact JSON array, null when there are none.
MusicBrainzArtistInfo artist_info(const metadata::musicbrainz::ArtistSummary& artist);

}  // namespace musicbrainz
}  // namespace larkspin::enrichment
