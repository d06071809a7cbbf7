#include "core/metadata/musicbrainz_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::metadata::musicbrainz {

bool Work::operator==(const Work&) const = default;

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
