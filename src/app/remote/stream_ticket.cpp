/*
 * Exchanges a track id for a playable address: the id is encoded into the request path, the POST
 * answer is decoded as a one-field record, and its relative url is checked before the client's
 * base address goes in front.
 */
#include "app/remote/stream_ticket.hpp"

#include "app/remote/path_segment.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::remote::stream {

namespace {

struct StreamTicketResponse {
    std::string url;
    // The whole answer text as one StreamTicketResponse; white space only may follow.
    static tl::expected<StreamTicketResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<StreamTicketResponse>) {
    return wire::record<StreamTicketResponse>("StreamTicketResponse",
                                              wire::field("url", &StreamTicketResponse::url));
}


tl::expected<StreamTicketResponse, std::string> StreamTicketResponse::from_json(std::string_view text) {
    return wire::from_json<StreamTicketResponse>(text);
}

}  // namespace

tl::expected<std::string, RemoteRequestError> fetch_stream_ticket(const RemoteClient& client, std::string_view track_id) {
    const auto segment = client::encode_path_segment(track_id);
    // An id that cannot be encoded as one path segment is refused here, before any request is
    // sent.
    if (!segment) return tl::unexpected(RemoteRequestError::refused(std::string(kUnusableIdentifier)));
    auto ticket = client.fetch_json<StreamTicketResponse>(
        client.request("POST", "/api/v2/tracks/" + *segment + "/stream-ticket"));
    if (!ticket) return tl::unexpected(ticket.error());
    const std::string& url = ticket->url;
    // The empty test must come first, because front() on an empty string is undefined. "/a/b"
    // passes; "a/b" and "//host/a" are refused.
    if (url.empty() || url.front() != '/' || url.starts_with("//"))
        return tl::unexpected(RemoteRequestError::refused(std::string(kNonRelativeStreamUrl)));
    return client.base_address() + url;
}

}  // namespace larkspin::remote::stream
