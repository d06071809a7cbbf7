#include "app/podcast/server/stream_support.hpp"

#include "app/podcast/server/server_client.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/artwork.hpp"
#include "app/remote/stream_ticket.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/podcast/feed/feed_link.hpp"

namespace larkspin::podcast::server {

std::string_view refusal_text(StreamRefusal refusal) noexcept {
    switch (refusal) {
        case StreamRefusal::Disabled: return "podcast: disabled";
        case StreamRefusal::Offline: return "podcast: offline";
        case StreamRefusal::Unreached: return "podcast: unreached";
        case StreamRefusal::AddressRefused: return "podcast: address_refused";
        case StreamRefusal::NotStored: return "podcast: not_stored";
        case StreamRefusal::SignedOut: return "podcast: server_signed_out";
        case StreamRefusal::Released: break;
    }
    return "network read released";
}

tl::expected<void, StreamRefusal> stream_still_allowed(const remote::RemoteAccess& access,
                                                       const audio::ServerScope& scope) {
    if (offline::is_offline()) return tl::unexpected(StreamRefusal::Offline);
    if (!access.state || !access.seal) return tl::unexpected(StreamRefusal::Released);
    auto pool = access.state->profile_pool_for(scope.profile_id);
    if (!pool) return tl::unexpected(StreamRefusal::Released);
    auto enabled = store::podcasts_enabled(*pool->first);
    if (!enabled || !*enabled) return tl::unexpected(StreamRefusal::Disabled);
    auto conn = (*pool->first).acquire();
    if (!conn) return tl::unexpected(StreamRefusal::Released);
    auto current = remote::podcasts::scope_still_current(**conn, *access.seal, scope);
    if (!current || !*current) return tl::unexpected(StreamRefusal::Released);
    return {};
}

tl::expected<std::string, StreamRefusal> fetch_stream_address(const remote::RemoteAccess& access,
                                                              const audio::ServerEpisodeRef& episode) {
    auto client = client_for_scope(access, episode.scope);
    if (!client) {
        switch (client.error()) {
            case ServerUnavailable::ScopeGone: return tl::unexpected(StreamRefusal::Released);
            case ServerUnavailable::SignedOut: return tl::unexpected(StreamRefusal::SignedOut);
            case ServerUnavailable::Unreachable: return tl::unexpected(StreamRefusal::Unreached);
        }
    }
    auto ticket = remote::stream::fetch_stream_ticket(*client, episode.episode_id);
    if (!ticket) {
        if (ticket.error().status == 404) return tl::unexpected(StreamRefusal::NotStored);
        return tl::unexpected(StreamRefusal::Unreached);
    }
    auto checked = podcast_link::parse(*ticket);
    if (!checked) return tl::unexpected(StreamRefusal::AddressRefused);
    return std::move(*checked);
}

ServerStreamSupport stream_support(remote::RemoteAccess access, audio::ServerEpisodeRef episode) {
    ServerStreamSupport out;
    out.still_allowed = [access, scope = episode.scope]() -> tl::expected<void, StreamRefusal> {
        try {
            return stream_still_allowed(access, scope);
        } catch (const std::exception&) {
            return tl::unexpected(StreamRefusal::Released);
        }
    };
    out.fresh_address = [access = std::move(access), episode = std::move(episode)]()
        -> tl::expected<std::string, StreamRefusal> {
        try {
            return fetch_stream_address(access, episode);
        } catch (const std::exception&) {
            return tl::unexpected(StreamRefusal::Released);
        }
    };
    return out;
}

std::optional<std::string> artwork_path(const remote::RemoteClient& client, const std::filesystem::path& cache_dir,
                                        const std::optional<std::string>& hash) {
    if (!hash) return std::nullopt;
    auto file = remote::artwork::fetch_artwork(client, cache_dir, *hash);
    if (!file || !*file) return std::nullopt;
    return (*file)->string();
}

}  // namespace larkspin::podcast::server
