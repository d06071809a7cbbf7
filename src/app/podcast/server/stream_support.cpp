/*
 * Supplies what the stream of a server-held episode needs while it runs: a permission check made
 * from local state, and a fresh address asked of the server. stream_support packs both into
 * callbacks that own their data, so they can be called after it has returned. What goes wrong on
 * these two paths is reported as a stream failure, not as an app error. The artwork helper stands
 * apart and answers a failed fetch with no picture.
 */
#include "app/podcast/server/stream_support.hpp"

#include "app/podcast/server/server_client.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/artwork.hpp"
#include "app/remote/stream_ticket.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/db/pool.hpp"
#include "core/podcast/feed/feed_link.hpp"

namespace larkspin::podcast::server {

namespace {

using Code = stream::StreamFailure::Code;

tl::unexpected<stream::StreamFailure> refused(Code code) { return tl::unexpected(stream::StreamFailure::of(code)); }
tl::unexpected<stream::StreamFailure> refused(FetchFailure::Kind kind) {
    return tl::unexpected(stream::StreamFailure::of(kind));
}

}  // namespace

tl::expected<void, stream::StreamFailure> stream_still_allowed(const remote::RemoteAccess& access,
                                                       const remote::podcasts::ServerScope& scope) {
    if (offline::is_offline()) return refused(Code::Offline);
    if (!access.state || !access.seal) return refused(Code::Released);
    auto pool = access.state->profile_pool_for(scope.profile_id);
    if (!pool) return refused(Code::Released);
    auto enabled = store::podcasts_enabled(*pool->first);
    // A setting that cannot be read counts as podcasts being off, so the stream is refused when in
    // doubt.
    if (!enabled || !*enabled) return refused(Code::Disabled);
    auto conn = (*pool->first).acquire();
    if (!conn) return refused(Code::Released);
    auto current = remote::podcasts::scope_still_current(**conn, *access.seal, scope);
    if (!current || !*current) return refused(Code::Released);
    return {};
}

tl::expected<std::string, stream::StreamFailure> fetch_stream_address(const remote::RemoteAccess& access,
                                                              const queue::ServerEpisodeRef& episode) {
    auto client = client_for_scope(access, episode.scope);
    if (!client) {
        switch (client.error()) {
            case ServerUnavailable::ScopeGone: return refused(Code::Released);
            case ServerUnavailable::SignedOut: return refused(Code::ServerSignedOut);
            case ServerUnavailable::Unreachable: return refused(FetchFailure::Kind::Unreached);
        }
    }
    auto ticket = remote::stream::fetch_stream_ticket(*client, episode.episode_id);
    if (!ticket) {
        // A 404 is the one answer taken to mean that the episode is not stored; other failures
        // count as the server not being reached.
        if (ticket.error().status == 404) return refused(Code::NotStored);
        return refused(FetchFailure::Kind::Unreached);
    }
    // The address comes from the server, so it has to pass the link parser, and the parsed form is
    // what the stream gets.
    auto checked = podcast_link::parse(*ticket);
    if (!checked) return refused(FetchFailure::Kind::AddressRefused);
    return std::move(*checked);
}

tl::expected<std::string, stream::StreamFailure> run_on_runtime(
    const std::function<tl::expected<std::string, stream::StreamFailure>()>& work) {
    // Two results are nested: the outer one tells whether the task ran at all, the inner one is
    // the work's own answer, passed on unchanged.
    auto ran = base::run_blocking_task(work);
    if (!ran) return refused(Code::Released);
    return std::move(*ran);
}

tl::expected<std::string, stream::StreamFailure> fresh_stream_address(const remote::RemoteAccess& access,
                                                              const queue::ServerEpisodeRef& episode) {
    return run_on_runtime([&] { return fetch_stream_address(access, episode); });
}

ServerStreamSupport stream_support(remote::RemoteAccess access, queue::ServerEpisodeRef episode) {
    ServerStreamSupport out;
    // Must be built before fresh_address, which moves access and episode away; this callback takes
    // its own copies.
    out.still_allowed = [access, scope = episode.scope]() -> tl::expected<void, stream::StreamFailure> {
        // A standard exception in the check counts as a refusal instead of travelling up into the
        // code that runs the stream.
        try {
            return stream_still_allowed(access, scope);
        } catch (const std::exception&) {
            return refused(Code::Released);
        }
    };
    out.fresh_address = [access = std::move(access), episode = std::move(episode)] {
        return fresh_stream_address(access, episode);
    };
    return out;
}

std::optional<std::string> artwork_path(const remote::RemoteClient& client, const std::filesystem::path& cache_dir,
                                        const std::optional<std::string>& hash) {
    if (!hash) return std::nullopt;
    auto file = remote::artwork::fetch_artwork(client, cache_dir, *hash);
    if (!file) return std::nullopt;
    // The path travels on as text (the load, the media controls): bytes of a
    // folder name that are not UTF-8 are shown as replacement characters.
    return base::utf8_lossy(file->string());
}

}  // namespace larkspin::podcast::server
