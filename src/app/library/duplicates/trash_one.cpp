/*
 * Checks one surplus copy and then moves it to the trash, with the cheap checks ahead of the two
 * full hashes. Each failed check returns its refusal at once, so the move is reached only when
 * both files hash alike.
 */
#include "app/library/duplicates/trash_one.hpp"

#include "core/io/same_file.hpp"
#include "core/io/trash.hpp"
#include "core/audio/playback_state.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::library::duplicates {

std::optional<TrashRefusal> trash_one(const TrashCandidate& candidate, const audio::PlaybackState& playback,
                                      const BeforeMove& before_move) {
    if (candidate.track_id == playback.clock_track_id.load(std::memory_order_acquire)) return refusal::Playing{};
    std::error_code ec;
    const std::filesystem::path file = candidate.file_path;
    (void)std::filesystem::status(file, ec);
    // Only a file known to be absent is Missing; other status errors go on to the later checks.
    if (ec == std::errc::no_such_file_or_directory) return refusal::Missing{};
    if (!candidate.kept_path) return refusal::KeptCopyGone{};
    const std::filesystem::path kept = *candidate.kept_path;
    // A hard link or the same path twice: dropping it would drop the kept copy.
    if (io::same_file(file, kept)) return refusal::KeptCopyGone{};
    // The kept file is hashed first: when it cannot be read, the answer is KeptCopyGone, whatever
    // state the surplus file is in.
    const auto kept_hash = scanner::extract::full_file_hash(kept);
    if (!kept_hash) return refusal::KeptCopyGone{};
    const auto hash = scanner::extract::full_file_hash(file);
    if (!hash) return refusal::Failed{hash.error().display()};
    if (*hash != *kept_hash) return refusal::KeptCopyGone{};
    if (before_move)
        if (auto refused = before_move()) return refused;
    if (auto moved = trash::move_to_recycle_bin(file); !moved) return refusal::Failed{std::move(moved.error())};
    return std::nullopt;
}

}  // namespace larkspin::library::duplicates
