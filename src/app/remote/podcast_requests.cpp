/*
 * Sends the podcast and bookmark requests through a RemoteClient the caller supplies. Functions
 * that take an id build their path with id_path and fail before anything is sent when the id is
 * unusable. Those that answer a record go through fetch_record, which reports an unreadable body
 * as a request error. scope_still_current instead compares a scope with the binding and tokens
 * stored in the database.
 */
#include "app/remote/podcast_requests.hpp"

#include <chrono>

#include "app/remote/binding.hpp"
#include "app/remote/json_body.hpp"
#include "app/remote/path_segment.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote/tokens.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote::podcasts {

namespace {

// Shared by both bookmark writes and read anew for each request, so a change made through
// bookmark_timeout applies from the next one on.
base::TestableWait g_bookmark_timeout{std::chrono::seconds(5)};
constexpr std::chrono::seconds kOverviewTimeout{10};
constexpr std::string_view kPodcastRequestsLogTarget = "larkspin::podcast::server";

struct BookmarkBody {
    std::uint64_t position_ms = 0;
};
constexpr auto describe(wire::Tag<BookmarkBody>) {
    return wire::record<BookmarkBody>("BookmarkBody", wire::field("position_ms", &BookmarkBody::position_ms));
}

struct SubscribeBody {
    std::string url;
};
constexpr auto describe(wire::Tag<SubscribeBody>) {
    return wire::record<SubscribeBody>("SubscribeBody", wire::field("url", &SubscribeBody::url));
}

// A failed request keeps its own error; a body that `read` rejects becomes a malformed-body error.
// Callers pass the record's own from_json as `read`, so error texts inside the record arrive
// already mapped to codes.
template <class T, class Reader>
tl::expected<T, RemoteRequestError> fetch_record(const RemoteClient& client, http::Request request, Reader read) {
    auto body = client.fetch_body(std::move(request));
    if (!body) return tl::unexpected(body.error());
    auto record = read(*body);
    if (!record) return tl::unexpected(RemoteClient::malformed_body(record.error()));
    return std::move(*record);
}

}  // namespace

// Only the id is encoded. The prefix goes in as given and has to bring its own slash: "bookmarks/"
// with the id "a/b" gives "/api/v2/bookmarks/a%2Fb".
tl::expected<std::string, RemoteRequestError> id_path(std::string_view prefix, std::string_view id, std::string_view suffix) {
    const auto segment = client::encode_path_segment(id);
    if (!segment) return tl::unexpected(RemoteRequestError::refused(std::string(kUnusableIdentifier)));
    return "/api/v2/" + std::string(prefix) + *segment + std::string(suffix);
}

// False means the scope no longer holds: no binding, another flavour, account or server, or no
// stored tokens. An error means only that the binding or the tokens could not be loaded, so
// callers must not take it for a changed scope.
tl::expected<bool, AppError> scope_still_current(db::SqliteConnection& conn, credential_store::ValueSeal& seal,
                                                 const ServerScope& scope) {
    auto bound = binding::load_binding(conn);
    if (!bound) return tl::unexpected(bound.error());
    if (!*bound) return false;
    const auto& b = **bound;
    if (b.flavour != binding::BindingFlavour::Larkspin) return false;
    // The stored address is normalised before the comparison, so scope.server_url must already be
    // in the form binding::base_address gives.
    if (b.account_id != scope.account_id || binding::base_address(b.server_url) != scope.server_url) return false;
    auto pair = tokens::load_tokens(conn, seal);
    if (!pair) return tl::unexpected(pair.error());
    // Tokens are looked up last, once the binding is known to match.
    return pair->has_value();
}

base::TestableWait& bookmark_timeout() noexcept { return g_bookmark_timeout; }

tl::expected<void, RemoteRequestError> put_bookmark(const RemoteClient& client, std::string_view episode_id,
                                             std::uint64_t position_ms) {
    auto path = id_path("bookmarks/", episode_id);
    if (!path) return tl::unexpected(path.error());
    auto request = client.request("PUT", *path);
    request.total_timeout = g_bookmark_timeout.length();
    set_json_body(request, wire::to_json(BookmarkBody{position_ms}));
    return client.send_empty(std::move(request));
}

tl::expected<void, RemoteRequestError> delete_bookmark(const RemoteClient& client, std::string_view episode_id) {
    auto path = id_path("bookmarks/", episode_id);
    if (!path) return tl::unexpected(path.error());
    auto request = client.request("DELETE", *path);
    request.total_timeout = g_bookmark_timeout.length();
    return client.send_empty(std::move(request));
}

tl::expected<ServerOverview, RemoteRequestError> fetch_overview(const RemoteClient& client) {
    auto request = client.request("GET", "/api/v2/podcasts");
    // Set for the overview alone; the channel, episode and subscribe requests keep the limit the
    // client gives them.
    request.total_timeout = kOverviewTimeout;
    return fetch_record<ServerOverview>(client, std::move(request), ServerOverview::from_json);
}

// A failed request and a server with podcasts disabled both come out as none, so a caller cannot
// tell them apart; only the failure leaves a trace, at debug level.
std::optional<ServerOverview> overview_or_none(tl::expected<ServerOverview, RemoteRequestError> fetched) {
    if (!fetched) {
        log::debug(kPodcastRequestsLogTarget, "podcast: no answer from the server", {{"err", fetched.error().text()}});
        return std::nullopt;
    }
    if (!fetched->enabled) return std::nullopt;
    return std::move(*fetched);
}

tl::expected<ServerChannel, RemoteRequestError> fetch_channel(const RemoteClient& client, std::string_view channel_id) {
    auto path = id_path("podcasts/", channel_id);
    if (!path) return tl::unexpected(path.error());
    return fetch_record<ServerChannel>(client, client.request("GET", *path), ServerChannel::from_json);
}

tl::expected<ServerEpisode, RemoteRequestError> fetch_episode(const RemoteClient& client, std::string_view episode_id) {
    auto path = id_path("podcast-episodes/", episode_id);
    if (!path) return tl::unexpected(path.error());
    return fetch_record<ServerEpisode>(client, client.request("GET", *path), ServerEpisode::from_json);
}

tl::expected<ServerChannel, RemoteRequestError> subscribe(const RemoteClient& client, std::string_view feed_url) {
    auto request = client.request("POST", "/api/v2/podcasts");
    // The feed address travels in the body, not in the path, so it needs no segment encoding and
    // is not checked here.
    set_json_body(request, wire::to_json(SubscribeBody{std::string(feed_url)}));
    // The answer is read as a channel, just as in fetch_channel.
    return fetch_record<ServerChannel>(client, std::move(request), ServerChannel::from_json);
}

}  // namespace larkspin::remote::podcasts
