#pragma once
// How the tag workshop's apply gets a release's front cover for the albums it
// tagged with that release: the enrichment engine registers a fetcher in the
// managed state at start-up (the workshop sits above it). Without one the apply
// fetches nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/metadata/cover_art_archive.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

// One album to give the release's front cover.
struct ReleaseCoverFetch {
    std::int64_t profile_id = 0;
    std::filesystem::path artwork_dir;  // the profile's artwork cache
    std::string release_mbid;
    std::optional<std::string> release_group_mbid;
    bool has_front_cover = false;  // the archive holds a front cover of the release itself
    std::int64_t album_id = 0;
};

// Registered once in the managed state; any thread may call it. Blocking (it
// downloads and stores the image): true when a cover was stored for the album.
struct ReleaseCoverFetcher {
    std::function<tl::expected<bool, AppError>(const ReleaseCoverFetch&)> fetch;
};

// Registers the fetcher that runs the engine's cover fill (a command's context:
// no scan hold) with an archive client built from `archive`.
void install_release_cover_fetcher(const framework::AppHandle& app,
                                   metadata::coverartarchive::CoverArtArchiveConfig archive);

}  // namespace larkspin::enrichment::engine
