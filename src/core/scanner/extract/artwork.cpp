#include "core/scanner/extract/artwork.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "core/artwork/image_signature.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/base/atomic_write.hpp"
#include "core/hash/blake3.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_name_parts.hpp"
#include "core/io/capped_read.hpp"
#include "core/base/strings.hpp"

namespace larkspin::scanner::artwork {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArtworkLogTarget = "larkspin::scanner::artwork";

constexpr std::array<std::string_view, 6> kFolderCoverNames{"cover", "folder", "front", "albumart", "album", "artwork"};
constexpr std::array<std::string_view, 7> kFolderCoverExtensions{"jpg", "jpeg", "png", "webp", "bmp", "gif", "tiff"};

std::atomic<std::uint64_t> folder_listings{0};

const Picture* choose_embedded_picture(const std::vector<Picture>& pictures) {
    for (const auto& picture : pictures) {
        if (picture.type == kFrontCover && !picture.data.empty()) return &picture;
    }
    for (const auto& picture : pictures) {
        if (!picture.data.empty()) return &picture;
    }
    return nullptr;
}

// Whether the text after the name's last dot is a cover image extension in any
// ASCII letter case. No other name can be a cover: lower-casing maps no other
// character onto those ASCII letters, and a name without a dot after its first
// character has no extension at all. Most names of a folder are its tracks, so
// this spares them the full split and lower-casing.
bool may_be_cover_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(kFolderCoverExtensions.begin(), kFolderCoverExtensions.end(),
                       [&](std::string_view known) { return base::equals_ignore_ascii_case(extension, known); });
}

}  // namespace

std::optional<std::string_view> image_extension_by_magic(std::span<const std::uint8_t> bytes) {
    const auto format = larkspin::artwork::image_format_by_signature(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
        case larkspin::artwork::ImageFormat::Jpeg: return "jpg";
        case larkspin::artwork::ImageFormat::Png: return "png";
        case larkspin::artwork::ImageFormat::Webp: return "webp";
        // Not a cover format of the library: its covers and thumbnails are these three.
        case larkspin::artwork::ImageFormat::Gif: return std::nullopt;
    }
    return std::nullopt;
}

std::string extension_for_mime(const std::optional<std::string>& mime) {
    if (!mime) return "bin";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKnownMimes{{
        {"image/png", "png"},
        {"image/jpeg", "jpg"},
        {"image/tiff", "tiff"},
        {"image/bmp", "bmp"},
        {"image/gif", "gif"},
        {"image/webp", "webp"},
    }};
    for (const auto& [type, extension] : kKnownMimes) {
        if (base::equals_ignore_ascii_case(*mime, type)) return std::string(extension);
    }
    return "bin";
}

bool write_cache_file(std::span<const std::uint8_t> bytes, const std::string& hash, const std::string& format,
                      const fs::path& folder, std::string_view failure_message) {
    const fs::path target = folder / (hash + "." + format);
    if (auto written = atomic_write::write_bytes(target, bytes); !written) {
        log::warn(kArtworkLogTarget, failure_message,
                  {{"path", target.string()}, {"error", written.error().described()}});
        return false;
    }
    // Also when the file was there already: a thumbnail may still be missing.
    thumbnails::spawn_thumbnail_job(target, folder, hash);
    return true;
}

std::string cover_file_format(const std::optional<std::string>& extension) {
    if (!extension) return "jpg";
    std::string format = extract::lower_case(*extension);
    if (format == "jpeg") format = "jpg";
    return format;
}

std::optional<ArtworkInput> save_embedded_artwork(const std::vector<Picture>& pictures, const fs::path& folder) {
    const Picture* picture = choose_embedded_picture(pictures);
    if (picture == nullptr) return std::nullopt;
    std::string hash = blake3::hex(blake3::hash(picture->data));
    const auto by_content = image_extension_by_magic(picture->data);
    std::string format = by_content ? std::string(*by_content) : extension_for_mime(picture->mime);
    if (!write_cache_file(picture->data, hash, format, folder, "failed to write artwork")) return std::nullopt;
    return ArtworkInput{std::move(hash), std::move(format), ArtworkSource::Embedded};
}

std::optional<ArtworkInput> save_folder_cover(std::span<const std::uint8_t> bytes,
                                              const std::optional<std::string>& extension, const fs::path& folder) {
    if (bytes.empty()) return std::nullopt;
    std::string hash = blake3::hex(blake3::hash(bytes));
    std::string format = cover_file_format(extension);
    if (!write_cache_file(bytes, hash, format, folder, "failed to write folder covers")) return std::nullopt;
    return ArtworkInput{std::move(hash), std::move(format), ArtworkSource::Folder};
}

std::optional<ArtworkInput> find_folder_cover(const fs::path& track_path, const fs::path& folder) {
    return find_folder_artwork(track_path.parent_path(), folder);
}

bool is_cover_image_extension(std::string_view lower_extension) {
    return std::find(kFolderCoverExtensions.begin(), kFolderCoverExtensions.end(), lower_extension) !=
           kFolderCoverExtensions.end();
}

std::optional<std::size_t> pick_cover_name(std::span<const std::string> names) {
    // (stem, extension) -> the first name of that pair in listing order
    std::map<std::pair<std::string, std::string>, std::size_t> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!may_be_cover_name(names[i])) continue;
        if (auto parts = extract::lower_name_parts(fs::path(names[i])))
            entries.try_emplace({std::move(parts->stem), std::move(parts->extension)}, i);
    }
    for (const auto name : kFolderCoverNames) {
        for (const auto extension : kFolderCoverExtensions) {
            const auto found = entries.find({std::string(name), std::string(extension)});
            if (found != entries.end()) return found->second;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_folder_image(const fs::path& path) {
    auto bytes = io::read_regular_within(path, kMaxFolderImageBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

std::optional<ArtworkInput> find_folder_artwork(const fs::path& directory, const fs::path& folder) {
    // Only the names that can be a cover's are kept: after a scan every album
    // folder is listed here, and most of its names are tracks.
    std::vector<std::string> names;
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), &::closedir);
        if (!dir) return std::nullopt;
        folder_listings.fetch_add(1, std::memory_order_relaxed);
        // A listing that fails part-way is used as far as it went.
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != ".." && may_be_cover_name(name)) names.emplace_back(name);
        }
    }
    const auto chosen = pick_cover_name(names);
    if (!chosen) return std::nullopt;
    const fs::path path = directory / names[*chosen];
    const auto bytes = read_folder_image(path);
    if (!bytes) return std::nullopt;
    std::string own_extension = path.extension().native().substr(1);
    return save_folder_cover(*bytes, own_extension, folder);
}

std::uint64_t folder_listings_made() { return folder_listings.load(std::memory_order_relaxed); }

}  // namespace larkspin::scanner::artwork
