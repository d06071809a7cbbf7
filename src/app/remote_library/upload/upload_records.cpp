/*
 * Parses the server's JSON answers through the describe overloads declared with the records; a
 * parse failure comes back as plain text, not as an AppError.
 */
#include "app/remote_library/upload/upload_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::remote_library::upload {

tl::expected<NegotiateResponse, std::string> NegotiateResponse::from_json(std::string_view text) {
    return wire::from_json<NegotiateResponse>(text);
}

tl::expected<WireCommitted, std::string> WireCommitted::from_json(std::string_view text) {
    return wire::from_json<WireCommitted>(text);
}

tl::expected<WireSession, std::string> WireSession::from_json(std::string_view text) {
    return wire::from_json<WireSession>(text);
}

}  // namespace larkspin::remote_library::upload
