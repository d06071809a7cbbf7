#pragma once
// A genre's own cover, picked by the user from an image file, and taking it
// away again. The image is stored in the profile's artwork folder under its
// content hash; a genre points at its `artwork` row.
#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::genres {

struct ImportedArtwork {
    std::string hash;       // lower-case hex BLAKE3 of the bytes
    std::string extension;  // "jpg", "png" or "webp", from the content
    bool operator==(const ImportedArtwork&) const = default;
};

// Reads the file (refused by its length over artwork::kPictureFileMaxBytes
// before it is read), recognises JPEG, PNG or WebP from its first bytes, passes
// it through the picture check and writes it as <hash>.<extension> into
// `artwork_dir` unless a file of that name and size is there. Refusals are the
// coded file_too_large and unsupported_image errors; read and write failures are
// input/output errors. Blocking.
tl::expected<ImportedArtwork, AppError> import_artwork_file(const std::filesystem::path& file,
                                                            const std::filesystem::path& artwork_dir);

// Stores the image, starts its thumbnails in the background and points the
// genre at it in one write transaction. Fails with "genre <id> not found" (the
// artwork row is then not kept; the file stays). Blocking.
tl::expected<void, AppError> set_genre_artwork_from_file(const AppState& state, std::int64_t genre_id,
                                                         const std::filesystem::path& file);

// Removes the genre's pointer; the artwork row and file stay, since others may
// share them. Fails with "genre <id> not found". Blocking.
tl::expected<void, AppError> clear_genre_artwork(const AppState& state, std::int64_t genre_id);

}  // namespace larkspin::library::genres
