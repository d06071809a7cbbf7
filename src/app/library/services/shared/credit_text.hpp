#pragma once
// The display text of an artist credit as MusicBrainz records it.
#include <optional>
#include <string>
#include <vector>

namespace larkspin::library::musicbrainz {

struct ArtistCreditEntry {
    std::string name;         // the credited name, possibly empty
    std::string artist_name;  // the credited artist's own name
    std::optional<std::string> join_phrase;
};

// Each entry's credited name (its artist's own name when that is empty) followed
// by its join phrase, the whole trimmed of white space at both ends.
std::string credit_text(const std::vector<ArtistCreditEntry>& credit);

}  // namespace larkspin::library::musicbrainz
