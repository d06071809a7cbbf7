/*
 * Decodes ListenBrainz answers through the generic wire codec, guided by the header's describe()
 * overloads; failures come back as text.
 */
#include "core/metadata/listenbrainz_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::metadata {

tl::expected<ValidateTokenResponse, std::string> ValidateTokenResponse::from_json(std::string_view text) {
    return wire::from_json<ValidateTokenResponse>(text);
}

tl::expected<ErrorBody, std::string> ErrorBody::from_json(std::string_view text) {
    return wire::from_json<ErrorBody>(text);
}

}  // namespace larkspin::metadata
