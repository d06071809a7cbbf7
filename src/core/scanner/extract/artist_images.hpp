#pragma once
// Finding a picture of an artist beside a track: an image named after the artist,
// or named "artist", "performer" or "band", in the track's folder or up to two
// folders above it; the chosen file is stored in the artwork cache like a cover.
// Blocking file work.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner/upserts/artwork.hpp"

namespace larkspin::scanner::artist_images {

// One image file of a folder.
struct FolderImage {
    std::string key;   // canonical key of the lower-cased stem
    std::string stem;  // lower-cased stem
    std::filesystem::path path;
};

// Each folder's image list, read on first use and never refreshed while it is
// kept. A scan's readers fill it for the folders above each file they read, so
// that the scan's one writer, which picks from the lists, seldom lists a folder
// itself: listing and lower-casing every name of a folder was a tenth of that
// writer's time. The writer drops the lists of the folders it is done with.
// Safe for concurrent use; a folder two threads list at once is kept as the
// first one stored it.
class FolderImageCache {
public:
    FolderImageCache();
    ~FolderImageCache();
    FolderImageCache(FolderImageCache&&) noexcept;
    FolderImageCache& operator=(FolderImageCache&&) noexcept;

    // The folder's list, read now when no thread read it before.
    std::shared_ptr<const std::vector<FolderImage>> listing(std::string_view folder);
    // Lists every folder find_artist_image_in may look in for this track.
    void list_folders_above(const std::filesystem::path& track_path);
    // Drops the lists of the folders find_artist_image_in may look in for
    // `left_track` that it does not look in for `next_track`: a caller that
    // goes through a walk's files in order is done with them. A folder asked
    // for again is listed anew.
    void forget_folders_left(std::string_view left_track, std::string_view next_track);

private:
    struct Lists;
    std::unique_ptr<Lists> lists_;
};

// The folder's plain files (or links to plain files) with an image extension, in
// listing order; empty when the folder cannot be listed.
std::vector<FolderImage> list_folder_images(const std::filesystem::path& folder);

// The first image whose key is `artist_key`; else the first of the most preferred
// generic name ("artist", then "performer", then "band"); else none.
std::optional<std::filesystem::path> pick_artist_image(const std::vector<FolderImage>& images,
                                                       std::string_view artist_key);

// Stores the file in the artwork cache with source "folder". None when it cannot
// be read or is empty (silently) or the write fails (WARN "failed to write artist
// image").
std::optional<ArtworkInput> store_artist_image(const std::filesystem::path& image,
                                               const std::filesystem::path& artwork_folder);

// Looks in the track's folder, its parent and the parent of that, listing each
// through `cache`; the first folder with a pick ends the search. The folders
// are cut from the path's text: the scan's writer asks for every credited
// artist of every new folder, and making a path object splits it into parts.
std::optional<ArtworkInput> find_artist_image_in(std::string_view track_path, std::string_view artist_key,
                                                 const std::filesystem::path& artwork_folder, FolderImageCache& cache);

// find_artist_image_in with a cache of its own.
std::optional<ArtworkInput> find_artist_image(const std::filesystem::path& track_path, std::string_view artist_key,
                                              const std::filesystem::path& artwork_folder);

}  // namespace larkspin::scanner::artist_images
