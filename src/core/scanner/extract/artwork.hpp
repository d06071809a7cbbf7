#pragma once
// Turning a track's cover into a file of the artwork cache: the picture chosen
// among a tag's embedded pictures, or a cover image in the track's folder, is
// written unchanged as <hash>.<format> (hash = lower-case hex BLAKE3 of the bytes)
// and its thumbnails are started in the background. Blocking file work on the
// scanning worker.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner/tags/file_tags.hpp"
#include "core/scanner/upserts/artwork.hpp"

namespace larkspin::scanner::artwork {

// A cover or artist picture found beside audio files is taken up to this size;
// a larger one is passed over by its length, unread. The file is read whole into
// memory on a scanning worker, several at once, so a huge or sparse file that is
// only named like a picture must not be able to exhaust memory mid-scan; no real
// cover comes near 32 MiB.
inline constexpr std::uint64_t kMaxFolderImageBytes = 32ull * 1024 * 1024;

// A picture file beside audio files, whole: none for anything but a regular
// file of 1 to kMaxFolderImageBytes bytes, or when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_folder_image(const std::filesystem::path& path);

// "jpg", "png" or "webp" from the leading bytes; none for anything else.
std::optional<std::string_view> image_extension_by_magic(std::span<const std::uint8_t> bytes);

// The extension for a picture's declared MIME type; "bin" for none or an unknown one.
std::string extension_for_mime(const std::optional<std::string>& mime);

// The first front cover with data, else the first picture with data; stored with
// source "embedded". None without such a picture or when the write fails (WARN
// "failed to write artwork").
std::optional<ArtworkInput> save_embedded_artwork(const std::vector<Picture>& pictures,
                                                  const std::filesystem::path& folder);

// Bytes of an image file stored with source "folder": the format is `extension`
// lower-cased ("jpeg" as "jpg", "jpg" when none). Empty bytes give none; a failed
// write gives none after a WARN "failed to write folder covers".
std::optional<ArtworkInput> save_folder_cover(std::span<const std::uint8_t> bytes,
                                              const std::optional<std::string>& extension,
                                              const std::filesystem::path& folder);

// Whether an ASCII-lower-cased extension is one of a cover image's.
bool is_cover_image_extension(std::string_view lower_extension);

// The index of the preferred cover among a folder's file names (the order of
// find_folder_cover, letter case ignored; the first of equal names); none when
// no name is a cover's.
std::optional<std::size_t> pick_cover_name(std::span<const std::string> names);

// The preferred cover image in the folder of `track_path` ("cover" before
// "folder", "front", "albumart", "album", "artwork"; within a name "jpg" before
// "jpeg", "png", "webp", "bmp", "gif", "tiff"; letter case ignored), stored with
// save_folder_cover. None when there is none or it cannot be read
// (read_folder_image).
std::optional<ArtworkInput> find_folder_cover(const std::filesystem::path& track_path,
                                              const std::filesystem::path& folder);
// The same for the cover image of `directory` itself.
std::optional<ArtworkInput> find_folder_artwork(const std::filesystem::path& directory,
                                                 const std::filesystem::path& folder);

// How many folders find_folder_artwork has listed in this process. A folder
// listed for each of its tracks costs the square of its size in names read,
// which no timing shows on a small folder; a check of how often a scan lists
// a folder counts these.
std::uint64_t folder_listings_made();

// Writes `bytes` as <hash>.<format> in `folder` (left alone when a file of that
// name and length is there) and starts its thumbnails. False after a failed write,
// which is logged at WARN with `failure_message`. Shared by the cover and
// artist-picture savers.
bool write_cache_file(std::span<const std::uint8_t> bytes, const std::string& hash, const std::string& format,
                      const std::filesystem::path& folder, std::string_view failure_message);

// A cover file's extension as a cache format: lower-cased, "jpeg" as "jpg",
// "jpg" when there is none.
std::string cover_file_format(const std::optional<std::string>& extension);

}  // namespace larkspin::scanner::artwork
