/*
 * Registers a callable through which the tag workshop can have an album's release cover filled by
 * the enrichment engine. Each call rebuilds a small application handle, creates the engine's
 * clients from it and passes the album's ids and artwork folder on to the cover fill. Without a
 * managed state nothing is registered.
 */
#include "app/startup/release_cover_setup.hpp"

#include <memory>

#include "app/enrichment/cover_fill.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/library/tag_workshop/release_cover.hpp"

namespace larkspin::startup {

void install_release_cover_fetcher(const framework::AppHandle& app) {
    if (!app.state) return;
    auto fetcher = std::make_shared<tag_workshop::ReleaseCoverFetcher>();
    // The state is held weakly: the fetcher lives in it.
    fetcher->fetch = [state = std::weak_ptr<framework::ManagedState>(app.state),
                      events = app.events](const tag_workshop::ReleaseCoverFetch& album) -> tl::expected<bool, AppError> {
        framework::AppHandle handle;
        handle.state = state.lock();
        handle.events = events;
        // A state that is already gone gives false, not an error: no cover was filled.
        if (!handle.state) return false;
        const auto clients = enrichment::engine::build_clients(handle);
        return enrichment::engine::fill_album_cover(enrichment::engine::EngineContext::for_command(handle, album.profile_id),
                                                    clients.cover_art, album.album_id, album.release_mbid,
                                                    album.release_group_mbid, album.has_front_cover, album.artwork_dir);
    };
    app.state->manage(std::move(fetcher));
}

}  // namespace larkspin::startup
