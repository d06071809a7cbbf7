/*
 * Reads Last.fm answers by handing the whole text to the wire codec with the wanted record type; a
 * failure comes back as the codec's error text.
 */
#include "core/metadata/lastfm_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::metadata {

// call_signed tries this on each answer it reads, so failing is the normal case and means "no
// refusal".
tl::expected<LastfmErrorBody, std::string> LastfmErrorBody::from_json(std::string_view text) {
    return wire::from_json<LastfmErrorBody>(text);
}

tl::expected<MobileSessionResponse, std::string> MobileSessionResponse::from_json(std::string_view text) {
    return wire::from_json<MobileSessionResponse>(text);
}

tl::expected<LastfmSimilarResponse, std::string> LastfmSimilarResponse::from_json(std::string_view text) {
    return wire::from_json<LastfmSimilarResponse>(text);
}

namespace lastfm {

tl::expected<LastfmArtistGetInfoResponse, std::string> parse_artist_info(std::string_view text) {
    return wire::from_json<LastfmArtistGetInfoResponse>(text);
}

}  // namespace lastfm
}  // namespace larkspin::metadata
