#pragma once
// The file side of profile pictures: "avatar.png" in the profile's folder, and
// the set-aside files ("avatar.png.<uuid>.partial") that a picture change writes
// or moves the old picture to before it touches the profile's row. All blocking
// file-system work, run off the asynchronous runtime.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/base/paths.hpp"

namespace larkspin::profile_avatar {

// A new set-aside path in the profile's folder (a fresh UUID each call). Creates nothing.
std::filesystem::path aside_path(const AppPaths& paths, std::int64_t profile_id);

struct Staged {
    std::filesystem::path partial;
    std::string digest;  // lower-case hex BLAKE3 of the bytes
};

// Creates the profile folder when missing, writes the bytes to a new set-aside
// file (never an existing one) and flushes it to the disk. On failure the
// set-aside file is gone again. Io errors.
tl::expected<Staged, AppError> stage_picture(const AppPaths& paths, std::int64_t profile_id,
                                          std::span<const std::uint8_t> png);

// Renames the set-aside file over "avatar.png" in one step and flushes the folder.
tl::expected<void, AppError> commit_file(const std::filesystem::path& partial, const std::filesystem::path& avatar);

enum class Aside { Moved, NothingThere };
// Renames "avatar.png" to the set-aside path; NothingThere when it does not exist.
tl::expected<Aside, AppError> move_aside(const std::filesystem::path& avatar, const std::filesystem::path& partial);

// The lower-case hex BLAKE3 of the whole file; none when it does not exist; any
// other failure to read is an Io error.
tl::expected<std::optional<std::string>, AppError> file_hash(const std::filesystem::path& file);

// Deletes every "avatar.png.*.partial" entry of the folder. A folder that cannot be
// listed is skipped; a deletion that fails is logged and the sweep goes on.
void sweep_aside_files(const std::filesystem::path& profile_dir);

// Loads an image the user chose and converts it to the profile picture: files over
// 20 MiB are refused before reading ("avatar: too-large"), converter refusals read
// "avatar: " and the kind, and open or read failures are Io errors.
tl::expected<std::vector<std::uint8_t>, AppError> load_picture_file(const std::filesystem::path& file);

// Writes the bytes as the profile's "avatar.png" through a temporary sibling that
// replaces it once flushed; answers the digest. For pictures that come ready-made
// (a profile archive).
tl::expected<std::string, AppError> write_picture(const AppPaths& paths, std::int64_t profile_id,
                                                  std::span<const std::uint8_t> png);

// One row whose stored digest must change to agree with its file.
struct RowFix {
    std::int64_t profile_id = 0;
    std::optional<std::string> avatar_hash;  // the file's digest, none when there is no file
    bool operator==(const RowFix&) const = default;
};

// For each (id, stored digest) in order: sweeps the profile folder's set-aside
// files, hashes its "avatar.png" and answers the rows that disagree. An unreadable
// file leaves its row out, with a warning.
std::vector<RowFix> diff_rows(const std::vector<std::pair<std::int64_t, std::optional<std::string>>>& rows,
                              const AppPaths& paths);

}  // namespace larkspin::profile_avatar
