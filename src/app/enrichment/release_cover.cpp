/*
 * Builds a cover archive client and puts a callback in the managed state that fills one album's
 * cover with it.
 */
#include "app/enrichment/release_cover.hpp"

#include <memory>

#include "app/enrichment/cover_fill.hpp"

namespace larkspin::enrichment::engine {

void install_release_cover_fetcher(const framework::AppHandle& app,
                                   metadata::coverartarchive::CoverArtArchiveConfig archive) {
    // Without managed state there is nowhere to register, so no client is built.
    if (!app.state) return;
    // Shared because std::function needs a copyable callable; copies of the callback use this one
    // client.
    auto client = std::make_shared<const metadata::coverartarchive::CoverArtArchiveClient>(std::move(archive));
    auto fetcher = std::make_shared<ReleaseCoverFetcher>();
    // The handle lives for the whole process; the fetcher keeps a copy.
    fetcher->fetch = [app, client](const ReleaseCoverFetch& f) {
        return fill_album_cover(EngineContext::for_command(app, f.profile_id), *client, f.album_id, f.release_mbid,
                                f.release_group_mbid, f.has_front_cover, f.artwork_dir);
    };
    app.state->manage(std::move(fetcher));
}

}  // namespace larkspin::enrichment::engine
