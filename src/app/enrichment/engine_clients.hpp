#pragma once
// The service clients of the enrichment engine and its commands: MusicBrainz and
// the Cover Art Archive, both spaced by the process's one MusicBrainz throttle,
// and Deezer for the album tag proposals. Their addresses and the throttle come
// from a ServiceEndpoints in the managed state when one is registered (tests
// point them at a stub and space requests 0 apart), else the public services.
#include <memory>
#include <string>

#include "core/metadata/cover_art_archive.hpp"
#include "core/metadata/deezer_client.hpp"
#include "core/metadata/musicbrainz_client.hpp"
#include "core/musicbrainz/throttle.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

// Registered once before any command runs and never changed; any thread reads it.
struct ServiceEndpoints {
    std::string musicbrainz_root = std::string(metadata::musicbrainz::kDefaultServiceRoot);
    std::string archive_root = std::string(metadata::coverartarchive::kDefaultArchiveRoot);
    std::string deezer_base = metadata::DeezerConfig{}.base;
    // Empty: the process's one (musicbrainz_throttle()).
    std::shared_ptr<::larkspin::musicbrainz::MusicbrainzThrottle> throttle;
};

// The registered endpoints, else the public services' with the process's throttle.
ServiceEndpoints service_endpoints(const framework::AppHandle& app);

struct EngineClients {
    metadata::musicbrainz::MusicbrainzClient musicbrainz;
    metadata::coverartarchive::CoverArtArchiveClient cover_art;
};

// Both made with the program's version in their user agent; they send nothing
// while offline mode is on.
EngineClients build_clients(const framework::AppHandle& app);
metadata::musicbrainz::MusicbrainzClient build_musicbrainz_client(const framework::AppHandle& app);
metadata::DeezerClient build_deezer_client(const framework::AppHandle& app);

}  // namespace larkspin::enrichment::engine

namespace larkspin::enrichment::engine {

// MusicBrainz refused the query itself (400, 413, 414, 422, or an answer over
// its cap): asking again would fail the same way, so the item gets no match
// instead of a failure.
bool is_refused_query(const metadata::ProviderError& error);

}  // namespace larkspin::enrichment::engine
