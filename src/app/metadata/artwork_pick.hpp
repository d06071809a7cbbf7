#pragma once
// The storage steps of a picture the user picked (an album cover, an artist
// picture or backdrop): the bytes become a file of the profile's artwork folder
// named by their BLAKE3 hash and format, then one "artwork" row per hash and the
// link to it are written in one short transaction under the profile database's
// write lock. A written file stays when a later step fails: it is named by its
// content and serves any later pick of the same bytes. Blocking file and
// database work.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/profile_slot.hpp"
#include "core/scanner/upserts/artwork.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
class SqliteConnection;
}  // namespace larkspin::db

namespace larkspin::metadata::artwork_pick {

// Where the picture went: folder/<hash>.<format>.
struct StoredPick {
    std::string hash;    // 64 lower-case hex digits
    std::string format;  // "jpg", "png" or "webp"
    std::filesystem::path file;
};

// The coded Offline "offline mode is enabled" of a pick that needs the network.
AppError offline_refusal();

// The coded FileTooLarge "image too large (<size> bytes, max 10485760)", with the
// parameter "max", of a file over artwork::kPictureFileMaxBytes; "more than
// 10485760" stands for a size that was not read.
AppError pick_too_large(std::optional<std::uint64_t> size);

// The folder with its parents; the input/output error otherwise.
tl::expected<void, AppError> ensure_folder(const std::filesystem::path& folder);

// Where a pick goes: the active profile's pool (leased) and its artwork folder.
struct PickTarget {
    LeasedPool pool;
    std::filesystem::path folder;
};

// The first storage steps: the active profile (its error when none is active)
// and its artwork folder, created when missing.
tl::expected<PickTarget, AppError> open_pick_target(const AppState& state);

// "jpg", "png" or "webp" from the leading bytes (none otherwise), for bytes
// downloaded by address.
std::optional<std::string> sniff_image_format(std::span<const std::uint8_t> bytes);

// The format of a file pick, or unsupported_image_error().
tl::expected<std::string, AppError> require_supported_image(std::span<const std::uint8_t> bytes);

// Writes `bytes` under their hash and `format` (not written again when a file of
// that name and length is there), once they pass the picture check
// (library::require_picture, whose refusal is the answer).
tl::expected<StoredPick, AppError> store_bytes(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes,
                                               std::string format);

// store_bytes of the image file at `source`: refused by its length
// (pick_too_large, over artwork::kPictureFileMaxBytes) before it is read, and by
// its first bytes (require_supported_image, which names the format) before the
// rest is. The input/output error when the file cannot be read or written.
tl::expected<StoredPick, AppError> store_file(const std::filesystem::path& folder,
                                              const std::filesystem::path& source);

// The link statement of one pick, run inside the transaction with the artwork
// row's id; its changed-row count decides "not found".
using LinkStatement = std::function<tl::expected<void, DatabaseError>(db::SqliteConnection&, std::int64_t artwork_id)>;

// Opens a write transaction under the profile's write lock, upserts the artwork
// row (a row already there keeps its source) and runs `link`. When the link
// changes no row the answer is `not_found` and the transaction is rolled back,
// which also drops a freshly inserted artwork row.
tl::expected<void, AppError> link_pick(db::Pool& pool, const StoredPick& pick, scanner::ArtworkSource source,
                                       const LinkStatement& link, std::string_view not_found);

}  // namespace larkspin::metadata::artwork_pick
