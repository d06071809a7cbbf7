/*
 * Looks for an artist's picture by walking up from a track's folder, listing each folder's images
 * once through a shared cache and picking by name. The walk works on slices of the track's path
 * text, and the same walk serves filling the cache, searching it and dropping lists from it, so
 * the three agree on which folders count. The picked file is then stored in the artwork cache
 * under the hash of its bytes. The cache's map is guarded by one mutex, which is not held while a
 * folder is read.
 */
#include "core/scanner/extract/artist_images.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <system_error>
#include <utility>

#include "core/base/text_hash.hpp"
#include "core/canonical/names.hpp"
#include "core/hash/blake3.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/file_name_parts.hpp"

namespace larkspin::scanner::artist_images {

namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, because they are compared exactly with the lower-cased extension
// from lower_name_parts.
constexpr std::array<std::string_view, 7> kArtistImageExtensions{"jpg", "jpeg", "png", "webp", "bmp", "gif", "tiff"};
// The order is the order of preference in pick_artist_image.
constexpr std::array<std::string_view, 3> kGenericArtistImageNames{"artist", "performer", "band"};
constexpr int kArtistImageFolderLevels = 3;

bool is_artist_image_extension(std::string_view extension) {
    for (const auto accepted : kArtistImageExtensions) {
        if (extension == accepted) return true;
    }
    return false;
}

}  // namespace

std::vector<FolderImage> list_folder_images(const fs::path& folder) {
    std::vector<FolderImage> images;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return images;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // Uses an error code of its own, so an entry whose type cannot be read is skipped without
        // ending the listing.
        if (!it->is_regular_file(type_ec) || type_ec) continue;  // follows links
        auto parts = extract::lower_name_parts(it->path());
        if (!parts || !is_artist_image_extension(parts->extension)) continue;
        // The braces evaluate from left to right, so the key is made from the stem before the stem
        // is moved away. Swapping the two fields would canonicalize an emptied string.
        images.push_back(FolderImage{canonical::canonicalize(parts->stem), std::move(parts->stem), it->path()});
    }
    return images;
}

std::optional<fs::path> pick_artist_image(const std::vector<FolderImage>& images, std::string_view artist_key) {
    for (const auto& image : images) {
        if (image.key == artist_key) return image.path;
    }
    // Names are the outer loop so that preference beats listing order: with "band.jpg" listed
    // before "artist.png", the second is picked.
    for (const auto generic : kGenericArtistImageNames) {
        for (const auto& image : images) {
            if (image.stem == generic) return image.path;
        }
    }
    return std::nullopt;
}

std::optional<ArtworkInput> store_artist_image(const fs::path& image, const fs::path& artwork_folder) {
    const auto bytes = artwork::read_folder_image(image);
    if (!bytes) return std::nullopt;
    std::string hash = blake3::hex(blake3::hash(*bytes));
    std::optional<std::string> extension;
    // Drops the leading dot, so ".JPEG" becomes "JPEG" here and "jpg" in cover_file_format.
    if (image.has_extension()) extension = image.extension().native().substr(1);
    std::string format = artwork::cover_file_format(extension);
    if (!artwork::write_cache_file(*bytes, hash, format, artwork_folder, "failed to write artist image"))
        return std::nullopt;
    return ArtworkInput{std::move(hash), std::move(format), ArtworkSource::Folder};
}

// Keyed by the folder's path text: every file of a scan names its folder the
// same way, and hashing the text is cheaper than comparing paths part by part.
struct FolderImageCache::Lists {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<FolderImage>>, base::TextHash, std::equal_to<>>
        by_folder;
};

FolderImageCache::FolderImageCache() : lists_(std::make_unique<Lists>()) {}
// Defined here, as are the moves, because unique_ptr needs the complete Lists to delete it. A
// moved-from cache holds no Lists and may only be destroyed or assigned to.
FolderImageCache::~FolderImageCache() = default;
FolderImageCache::FolderImageCache(FolderImageCache&&) noexcept = default;
FolderImageCache& FolderImageCache::operator=(FolderImageCache&&) noexcept = default;

// The shared pointer keeps a list alive for a caller still using it after forget_folders_left has
// erased its entry.
std::shared_ptr<const std::vector<FolderImage>> FolderImageCache::listing(std::string_view folder) {
    {
        const std::lock_guard lock(lists_->mutex);
        if (auto found = lists_->by_folder.find(folder); found != lists_->by_folder.end()) return found->second;
    }
    // Listed outside the lock: a large folder must not hold up the other threads.
    auto listed = std::make_shared<const std::vector<FolderImage>>(list_folder_images(fs::path(folder)));
    const std::lock_guard lock(lists_->mutex);
    // When another thread stored the folder in the meantime, try_emplace leaves that list in place
    // and returns it, so both callers share one list and this thread's own is dropped.
    return lists_->by_folder.try_emplace(std::string(folder), std::move(listed)).first->second;
}

namespace {

// The path's text up to its last name, without the separators before that
// name; the root stays "/". Empty for a bare name, which has no folder.
std::string_view parent_text(std::string_view path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string_view::npos) return {};
    std::string_view parent = path.substr(0, cut);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // An empty parent means the only separator is the leading one, so "/a.flac" gives "/". For
    // "/music//a.flac" the cut leaves "/music/", which the loop trims to "/music".
    return parent.empty() ? path.substr(0, 1) : parent;
}

// The folders find_artist_image_in looks in, nearest first: the track's own and
// up to two above it.
template <class Visit>
void each_folder_above(std::string_view track_path, Visit&& visit) {
    std::string_view folder = track_path;
    // For "/m/A/B/t.flac" the folders visited are "/m/A/B", "/m/A" and "/m". A visitor that
    // returns true ends the walk early.
    for (int level = 0; level < kArtistImageFolderLevels; ++level) {
        const std::string_view parent = parent_text(folder);
        // A parent is a leading part of the path, shorter but at the root,
        // which is its own parent.
        if (parent.empty() || parent.size() >= folder.size()) return;
        folder = parent;
        if (visit(folder)) return;
    }
}

}  // namespace

void FolderImageCache::list_folders_above(const fs::path& track_path) {
    // Returning false at each level keeps the walk going, so all the levels are listed even when a
    // near folder already has a fitting image.
    each_folder_above(track_path.native(), [this](std::string_view folder) {
        (void)listing(folder);
        return false;
    });
}

void FolderImageCache::forget_folders_left(std::string_view left_track, std::string_view next_track) {
    // Tracks of the same folder share all their levels, so there is nothing to drop and the lock
    // is not taken.
    if (parent_text(left_track) == parent_text(next_track)) return;
    std::array<std::string_view, kArtistImageFolderLevels> kept{};
    std::size_t kept_count = 0;
    each_folder_above(next_track, [&](std::string_view folder) {
        // Cannot run past the array, which has one place for each level the walk can visit. The
        // views point into next_track, which outlives this call.
        kept[kept_count++] = folder;
        return false;
    });
    const auto still_needed = [&](std::string_view folder) {
        return std::find(kept.begin(), kept.begin() + kept_count, folder) != kept.begin() + kept_count;
    };
    const std::lock_guard lock(lists_->mutex);
    // Going from "/m/A/1/x.flac" to "/m/A/2/y.flac" drops only "/m/A/1", because "/m/A" and "/m"
    // are on both walks. The visitor must not call listing, which would lock the same mutex again.
    each_folder_above(left_track, [&](std::string_view folder) {
        if (still_needed(folder)) return false;
        if (auto found = lists_->by_folder.find(folder); found != lists_->by_folder.end())
            lists_->by_folder.erase(found);
        return false;
    });
}

std::optional<ArtworkInput> find_artist_image_in(std::string_view track_path, std::string_view artist_key,
                                                 const fs::path& artwork_folder, FolderImageCache& cache) {
    // An empty key would match an image whose stem canonicalizes to nothing. The generic names are
    // not tried either.
    if (artist_key.empty()) return std::nullopt;
    std::optional<fs::path> picked;
    each_folder_above(track_path, [&](std::string_view folder) {
        // The temporary shared pointer lives to the end of this statement, and the pick is a copy
        // of the path, so it stays valid when the list is dropped.
        picked = pick_artist_image(*cache.listing(folder), artist_key);
        return picked.has_value();
    });
    if (!picked) return std::nullopt;
    // The search is over once a file is picked: if it cannot be stored the result is none, and
    // folders further up are not tried.
    return store_artist_image(*picked, artwork_folder);
}

std::optional<ArtworkInput> find_artist_image(const fs::path& track_path, std::string_view artist_key,
                                              const fs::path& artwork_folder) {
    FolderImageCache cache;
    return find_artist_image_in(track_path.native(), artist_key, artwork_folder, cache);
}

}  // namespace larkspin::scanner::artist_images
