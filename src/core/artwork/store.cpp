/*
 * Checks the size of picture bytes, names them by their hash, writes them and optionally queues
 * their thumbnails.
 */
#include "core/artwork/store.hpp"

#include "core/artwork/existing_path.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/base/atomic_write.hpp"
#include "core/hash/blake3.hpp"
#include "core/logging/log.hpp"

namespace larkspin::artwork::metadata {

namespace {
constexpr std::string_view kStoreLogTarget = "larkspin::artwork::metadata";
}  // namespace

std::optional<std::string> store_artwork_bytes(std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& folder, bool thumbnails) {
    // Exactly 4194304 bytes are still taken; one more is refused before any hashing.
    if (bytes.empty() || bytes.size() > kMaxStoredBytes) return std::nullopt;
    std::string hash = blake3::hex(blake3::hash(bytes));
    const std::filesystem::path target = jpg_path(folder, hash);
    if (auto written = atomic_write::write_bytes(target, bytes); !written) {
        log::warn(kStoreLogTarget, "metadata artwork write failed",
                  {{"path", target.string()}, {"err", written.error().described()}});
        return std::nullopt;
    }
    // The job is given the stored file's path, so it is queued only after the write succeeded. The
    // bool parameter does not hide the namespace, as a name before :: is looked up among
    // namespaces and types.
    if (thumbnails) thumbnails::spawn_thumbnail_job(target, folder, hash);
    return hash;
}

}  // namespace larkspin::artwork::metadata
