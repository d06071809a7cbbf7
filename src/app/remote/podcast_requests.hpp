#pragma once
// The companion server's podcast endpoints as this program uses them: reading
// its channels and episodes, its bookmarks (one listening position per episode),
// and whether a sign-in that work was queued under is still the profile's.
#include <cstdint>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/podcast_records.hpp"
#include "app/remote/remote_error.hpp"
#include "app/remote/server_scope.hpp"
#include "core/base/shortened_wait.hpp"

namespace larkspin::db {
class SqliteConnection;
}
namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::remote::podcasts {

// The profile's stored binding and sign-in still are the scope's: a binding of
// our own server's flavour with the same account and address (trailing "/"
// ignored), and a stored sign-in.
tl::expected<bool, AppError> scope_still_current(db::SqliteConnection& conn, credential_store::ValueSeal& seal,
                                                 const ServerScope& scope);

// The limit of each bookmark request below: 5 s. Tests shorten it with
// base::ShortenedWait.
base::TestableWait& bookmark_timeout() noexcept;

// PUT / DELETE "/api/v2/bookmarks/<episode>", within bookmark_timeout() each. Blocking.
tl::expected<void, RemoteRequestError> put_bookmark(const RemoteClient& client, std::string_view episode_id,
                                             std::uint64_t position_ms);
tl::expected<void, RemoteRequestError> delete_bookmark(const RemoteClient& client, std::string_view episode_id);

// GET "/api/v2/podcasts" (10 s), "/api/v2/podcasts/<channel>",
// "/api/v2/podcast-episodes/<episode>". Blocking.
tl::expected<ServerOverview, RemoteRequestError> fetch_overview(const RemoteClient& client);
// The overview while the server's podcasts are enabled; none when they are not,
// or when the request failed (logged at debug level).
std::optional<ServerOverview> overview_or_none(tl::expected<ServerOverview, RemoteRequestError> fetched);
tl::expected<ServerChannel, RemoteRequestError> fetch_channel(const RemoteClient& client, std::string_view channel_id);
tl::expected<ServerEpisode, RemoteRequestError> fetch_episode(const RemoteClient& client, std::string_view episode_id);
// POST "/api/v2/podcasts" with {"url": feed_url}: the new channel.
tl::expected<ServerChannel, RemoteRequestError> subscribe(const RemoteClient& client, std::string_view feed_url);

// "/api/v2/<prefix><encoded id><suffix>", or the refusal of an id that cannot be
// one path segment.
tl::expected<std::string, RemoteRequestError> id_path(std::string_view prefix, std::string_view id,
                                               std::string_view suffix = {});

}  // namespace larkspin::remote::podcasts
