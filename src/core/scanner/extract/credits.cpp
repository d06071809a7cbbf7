/*
 * Gathers the values of a tag's credit fields and leaves the choice of names and ids to the
 * canonical credit functions.
 */
#include "core/scanner/extract/credits.hpp"

#include "core/scanner/extract/item_values.hpp"

namespace larkspin::scanner::extract {

canonical::TagArtistCredit track_artist_credit(const Tag& tag) {
    const auto ids = canonical::parse_mbids(field_values(tag, ItemField::MusicBrainzArtistId));
    return canonical::best_artist_credit(field_values(tag, ItemField::TrackArtists),
                                         field_values(tag, ItemField::TrackArtist), ids);
}

std::optional<std::string> track_artist_text(const Tag& tag) { return track_artist_credit(tag).names; }

std::optional<std::string> album_artist_mbid(const Tag& tag) {
    std::string credit;
    // Several values are judged as one credit: items "A" and "B" become "A; B", which names two
    // artists and so yields no id.
    for (const auto& value : field_values(tag, ItemField::AlbumArtist)) {
        if (!credit.empty()) credit += "; ";
        credit += value;
    }
    return canonical::single_credit_mbid(credit, field_values(tag, ItemField::MusicBrainzReleaseArtistId));
}

}  // namespace larkspin::scanner::extract
