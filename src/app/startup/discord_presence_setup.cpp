/*
 * Starts the presence and, once it runs, registers a cover fetcher beside it. The fetcher runs
 * later than the set-up, so it looks the application state up again on each call and reports an
 * error once that state is gone.
 */
#include "app/startup/discord_presence_setup.hpp"

#include <memory>

#include "app/discord_presence/presence.hpp"
#include "app/discord_presence/publish.hpp"
#include "app/metadata/album_enrichment.hpp"
#include "app/metadata/artwork_deezer_client.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::discord_presence {

void install(const framework::AppHandle& app, const AppState& state) {
    if (!app.state) return;
    auto presence = start(is_enabled(state.app_pool()));
    if (!presence) return;
    app.state->manage(std::move(presence));
    // The fetcher is itself kept in the managed state: a strong pointer here would make the two
    // own each other, and neither would be freed.
    const std::weak_ptr<framework::ManagedState> weak = app.state;
    auto fetcher = std::make_shared<AlbumCoverFetcher>();
    fetcher->fetch = [weak](db::Pool& pool, std::int64_t album_id)
        -> tl::expected<std::optional<std::string>, std::string> {
        const auto managed = weak.lock();
        const auto owner = managed ? managed->try_get<AppState>() : nullptr;
        if (!owner) return tl::unexpected(std::string("the application is closing"));
        auto enriched = metadata::enrich_album(pool, metadata::deezer_config_for(*owner),
                                               owner->paths().metadata_artwork_dir(), album_id);
        if (!enriched) return tl::unexpected(enriched.error().to_string());
        return enriched->cover_url;
    };
    app.state->manage(std::move(fetcher));
}

}  // namespace larkspin::discord_presence
