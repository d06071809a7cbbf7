#pragma once
// The user's "yes" to enrichment proposals. Accepting an album looks its
// proposed release up again, pairs it with the album's current tracks, stores
// the decision as applied with every fill the switches allow and fetches a
// missing cover. Accepting artists looks each proposed artist up again and
// stores its details. Neither waits for folder scans. Blocking.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/enrichment/engine_context.hpp"
#include "core/enrichment/album_match.hpp"
#include "core/enrichment/album_store.hpp"
#include "core/enrichment/decision_status.hpp"
#include "core/metadata/cover_art_archive.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

// The decision with its fills in one transaction; then, when the album still
// has no cover, the archive's cover (a failure there is only logged).
tl::expected<AlbumFillSummary, AppError> apply_album_decision(
    const EngineContext& context, std::int64_t album_id, DecisionStatus status, const AlbumProposal& proposal,
    const FillPolicy& fills, const metadata::coverartarchive::CoverArtArchiveClient& cover_art,
    const std::filesystem::path& artwork_folder);

// The album's proposal in review, applied. Answers the context it wrote with, so
// the caller refreshes what follows the library on that same profile and tells
// the interface.
tl::expected<EngineContext, AppError> accept_album(const framework::AppHandle& app, std::int64_t album_id);

// Each artist's proposal in review, in the given order, applied; "artist:updated"
// for each one applied and "enrichment:changed" after each write. A failed
// lookup skips its artist; offline mode switched on stops the loop. The number
// applied.
tl::expected<std::uint32_t, AppError> accept_artists(const framework::AppHandle& app,
                                                     const std::vector<std::int64_t>& artist_ids);

}  // namespace larkspin::enrichment::engine
