/*
 * Decodes an LRCLIB answer through the wire codec, with failures returned as text.
 */
#include "core/metadata/lrclib_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::metadata {

tl::expected<LrclibResponse, std::string> LrclibResponse::from_json(std::string_view text) {
    return wire::from_json<LrclibResponse>(text);
}

}  // namespace larkspin::metadata
