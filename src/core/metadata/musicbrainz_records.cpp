/*
 * Turns MusicBrainz JSON bodies into typed records through the describe overloads beside them, and
 * joins credit lists into display text.
 */
#include "core/metadata/musicbrainz_records.hpp"

#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::metadata::musicbrainz {

// Defaulted here because comparing the relations needs Relation complete, which it is not yet
// where Work is declared.
bool Work::operator==(const Work&) const = default;

std::string credit_text(const std::vector<ArtistCredit>& credit) {
    std::string out;
    for (const auto& entry : credit) {
        // Join phrases bring their own spaces: "A" with " & ", then "B", gives "A & B". Only the
        // outer ends are trimmed.
        out += entry.name.empty() ? entry.artist.name : entry.name;
        if (entry.joinphrase) out += *entry.joinphrase;
    }
    return std::string(text::trim_white_space(out));
}

tl::expected<ReleaseSearch, std::string> ReleaseSearch::from_json(std::string_view body) {
    return wire::from_json<ReleaseSearch>(body);
}

tl::expected<Release, std::string> Release::from_json(std::string_view body) {
    return wire::from_json<Release>(body);
}

tl::expected<ArtistSummary, std::string> ArtistSummary::from_json(std::string_view body) {
    return wire::from_json<ArtistSummary>(body);
}

tl::expected<ArtistSearch, std::string> ArtistSearch::from_json(std::string_view body) {
    return wire::from_json<ArtistSearch>(body);
}

}  // namespace larkspin::metadata::musicbrainz
