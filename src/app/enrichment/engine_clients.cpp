/*
 * Builds the provider clients from a ServiceEndpoints value and decides which provider errors are
 * final for a query. Each public builder reads the endpoints anew and gives its client an offline
 * check, so addresses are fixed at construction while offline mode can still change afterwards.
 */
#include "app/enrichment/engine_clients.hpp"

#include "app/preferences/offline.hpp"

namespace larkspin::enrichment::engine {
namespace {

// A callable rather than a stored bool, so a client built while online sees a later switch to
// offline mode whenever it asks.
metadata::OfflineCheck offline_check() {
    return [] { return offline::is_offline(); };
}

metadata::musicbrainz::MusicbrainzClient musicbrainz_client(const ServiceEndpoints& endpoints) {
    metadata::musicbrainz::MusicbrainzConfig config;
    config.service_root = endpoints.musicbrainz_root;
    config.throttle = endpoints.throttle;
    config.is_offline = offline_check();
    return metadata::musicbrainz::MusicbrainzClient(std::move(config));
}

}  // namespace

ServiceEndpoints service_endpoints(const framework::AppHandle& app) {
    // The result is a copy, but its throttle pointer is shared, so clients built by separate calls
    // still hold the same registered throttle.
    if (app.state)
        if (const auto registered = app.state->try_get<ServiceEndpoints>()) return *registered;
    return {};
}

metadata::musicbrainz::MusicbrainzClient build_musicbrainz_client(const framework::AppHandle& app) {
    return musicbrainz_client(service_endpoints(app));
}

EngineClients build_clients(const framework::AppHandle& app) {
    const auto endpoints = service_endpoints(app);
    metadata::coverartarchive::CoverArtArchiveConfig archive;
    archive.archive_root = endpoints.archive_root;
    archive.throttle = endpoints.throttle;
    archive.is_offline = offline_check();
    return EngineClients{musicbrainz_client(endpoints),
                         metadata::coverartarchive::CoverArtArchiveClient(std::move(archive))};
}

metadata::DeezerClient build_deezer_client(const framework::AppHandle& app) {
    metadata::DeezerConfig config;
    config.base = service_endpoints(app).deezer_base;
    config.is_offline = offline_check();
    return metadata::DeezerClient(std::move(config));
}

}  // namespace larkspin::enrichment::engine

namespace larkspin::enrichment::engine {

bool is_refused_query(const metadata::ProviderError& error) {
    using Kind = metadata::ProviderError::Kind;
    // An oversized answer is decided by its kind alone. Otherwise the status must be listed: 414
    // gives true, while 503 gives false and stays an ordinary failure.
    if (error.kind == Kind::TooLarge) return true;
    if (error.kind != Kind::Status) return false;
    return error.status == 400 || error.status == 413 || error.status == 414 || error.status == 422;
}

}  // namespace larkspin::enrichment::engine
