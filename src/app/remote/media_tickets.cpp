#include "app/remote/media_tickets.hpp"

#include "app/preferences/offline.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/remote_client.hpp"

namespace larkspin::remote {

namespace {

struct ClipTicketResponse {
    std::string url;
    std::int64_t expires_at = 0;
    // The whole answer text as one ClipTicketResponse; white space only may follow.
    static tl::expected<ClipTicketResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ClipTicketResponse>) {
    return wire::record<ClipTicketResponse>("ClipTicketResponse", wire::field("url", &ClipTicketResponse::url),
                                            wire::field("expires_at", &ClipTicketResponse::expires_at));
}

struct CanvasTicketResponse {
    std::string url;
    // The whole answer text as one CanvasTicketResponse; white space only may follow.
    static tl::expected<CanvasTicketResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<CanvasTicketResponse>) {
    return wire::record<CanvasTicketResponse>("CanvasTicketResponse",
                                              wire::field("url", &CanvasTicketResponse::url));
}

// A ticket must keep the player on the server it asked.
bool is_server_relative(std::string_view url) {
    return !url.empty() && url.front() == '/' && !url.starts_with("//");
}

// The ticket request of `kind` ("clip-ticket", "canvas-ticket"); none before
// anything is sent when there is no client or no usable segment.
template <class Ticket>
tl::expected<std::optional<tl::expected<Ticket, RemoteRequestError>>, AppError> ask_ticket(
    const RemoteAccess& access, std::string_view track_id, std::string_view kind, std::string& base) {
    auto client = RemoteClient::for_active_profile(access);
    if (!client) return tl::unexpected(std::move(client.error()));
    if (!*client) return std::nullopt;
    const auto segment = client::encode_path_segment(track_id);
    if (!segment) return std::nullopt;
    base = (*client)->base_address();
    return (*client)->fetch_json<Ticket>(
        (*client)->request("POST", "/api/v2/tracks/" + *segment + "/" + std::string(kind)));
}


tl::expected<ClipTicketResponse, std::string> ClipTicketResponse::from_json(std::string_view text) {
    return wire::from_json<ClipTicketResponse>(text);
}

tl::expected<CanvasTicketResponse, std::string> CanvasTicketResponse::from_json(std::string_view text) {
    return wire::from_json<CanvasTicketResponse>(text);
}

}  // namespace

// The ticket whole, the address with its expiry, rather than the address alone:
// the command that hands a server track's clip to the interface answers both and
// is built from this one request; the library's clip lookup keeps the address.
tl::expected<std::optional<audio::TrackClip>, AppError> clip::fetch_clip(const RemoteAccess& access,
                                                                         std::string_view track_id) {
    if (offline::is_offline()) return tl::unexpected(AppError::other("offline"));
    std::string base;
    auto asked = ask_ticket<ClipTicketResponse>(access, track_id, "clip-ticket", base);
    if (!asked) return tl::unexpected(std::move(asked.error()));
    if (!*asked) return std::nullopt;
    auto& ticket = **asked;
    if (!ticket) {
        if (ticket.error().status == 404) return std::nullopt;
        return tl::unexpected(AppError::other("clip ticket: " + ticket.error().text()));
    }
    if (!is_server_relative(ticket->url))
        return tl::unexpected(AppError::other("remote server returned a non-relative clip URL"));
    return audio::TrackClip{base + ticket->url, ticket->expires_at};
}

tl::expected<std::optional<std::string>, AppError> fetch_canvas(const RemoteAccess& access,
                                                                std::string_view track_id) {
    if (offline::is_offline()) return std::nullopt;
    std::string base;
    auto asked = ask_ticket<CanvasTicketResponse>(access, track_id, "canvas-ticket", base);
    if (!asked) return tl::unexpected(std::move(asked.error()));
    if (!*asked) return std::nullopt;
    auto& ticket = **asked;
    if (!ticket) {
        if (ticket.error().kind == RemoteErrorKind::Permanent) return std::nullopt;
        return tl::unexpected(AppError::other("canvas ticket: " + ticket.error().text()));
    }
    return canvas_url(base, ticket->url);
}

tl::expected<std::string, AppError> canvas_url(std::string_view base_address, std::string_view path) {
    if (!is_server_relative(path)) return tl::unexpected(AppError::other("remote server returned a non-relative canvas URL"));
    std::string url(base_address);
    url += path;
    return url;
}

}  // namespace larkspin::remote
