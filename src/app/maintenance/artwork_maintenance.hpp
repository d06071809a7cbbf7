#pragma once
// Maintenance of the artwork caches: making the missing thumbnails of every
// cached image again (a cancellable task of kind "thumbnails"), and pruning the
// cached online album covers no profile needs any more. Blocking (file walks,
// image work, database); blocking-pool bodies.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::maintenance {

struct AlbumCoverPruneResult {
    std::uint64_t rows_cleared = 0;
    std::uint64_t files_deleted = 0;
    std::uint64_t bytes_freed = 0;

    bool operator==(const AlbumCoverPruneResult&) const = default;
};

constexpr auto describe(wire::Tag<AlbumCoverPruneResult>) {
    return wire::record<AlbumCoverPruneResult>(
        "AlbumCoverPruneResult", wire::field("rowsCleared", &AlbumCoverPruneResult::rows_cleared),
        wire::field("filesDeleted", &AlbumCoverPruneResult::files_deleted),
        wire::field("bytesFreed", &AlbumCoverPruneResult::bytes_freed));
}

// The ids the prune clears per UPDATE statement at most.
inline constexpr std::size_t kPruneChunk = 400;

// The sizes of the UPDATE statements for `count` ids: 1,000 gives 400, 400, 200.
std::vector<std::size_t> prune_chunks(std::size_t count);

// One folder, not descending: the missing thumbnails of each image (names ending
// in ".partial" and stems ending in "_1x"/"_2x" are skipped), stopping when
// `cancel` is set. Counts the images whose thumbnails are now there, calling
// `progress` after each. A missing folder counts 0; one that cannot be listed is
// the input/output error.
tl::expected<std::uint32_t, AppError> regen_thumbnails_in(const std::filesystem::path& folder,
                                                          const std::atomic<bool>& cancel,
                                                          const std::function<void()>& progress);

// Deletes "<hash>.jpg", "<hash>_1x.jpg" and "<hash>_2x.jpg" of each hash in the
// folder; answers (files deleted, bytes freed). Failures are skipped.
std::pair<std::uint64_t, std::uint64_t> delete_cover_files(const std::vector<std::string>& hashes,
                                                           const std::filesystem::path& folder);

// The shared metadata artwork, then each profile's artwork cache; answers the
// count (saturating at 2^32 - 1). A cancel answers the count reached.
tl::expected<std::uint32_t, AppError> regenerate_thumbnails(const framework::AppHandle& app, const AppState& state);

// Clears the cover of every cached album that no profile shows (no album with
// that online id lacks its own artwork), in chunks of kPruneChunk ids inside one
// transaction, then deletes the cover files nothing references any more.
tl::expected<AlbumCoverPruneResult, AppError> prune_cached_album_covers(const AppState& state);

}  // namespace larkspin::maintenance
