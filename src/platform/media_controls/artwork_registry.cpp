/*
 * Maps file names to full paths: add() writes under the exclusive lock, while find() copies the
 * path out under the shared one, so lookups can run side by side.
 */
#include "platform/media_controls/artwork_registry.hpp"

#include <mutex>

#include "core/base/utf8_valid.hpp"

namespace larkspin::media_controls {

std::optional<std::string> ArtworkRegistry::add(const std::filesystem::path& artwork) {
    std::string name = artwork.filename().string();
    if (name.empty() || !base::is_valid_utf8(name)) return std::nullopt;
    std::unique_lock lock(mutex_);
    files_.insert_or_assign(name, artwork);
    return name;
}

std::optional<std::filesystem::path> ArtworkRegistry::find(std::string_view name) const {
    std::shared_lock lock(mutex_);
    // The map's std::less<> compares a string_view directly, without building a std::string.
    const auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

}  // namespace larkspin::media_controls
