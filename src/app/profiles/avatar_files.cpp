/*
 * Stores, replaces, hashes and tidies the picture file of a profile. New bytes go to a uniquely
 * named sibling that is flushed before a rename puts it in place, so a reader of the picture's
 * path sees the old file or the new one, never a half-written one. Siblings left behind by an
 * interrupted change are recognised by name and swept when diff_rows compares the stored digests
 * with the files. Failed system calls are reported through errno, which has to be read before
 * another call can change it.
 */
#include "app/profiles/avatar_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstdio>

#include "app/db/profile_meta.hpp"
#include "core/artwork/avatar.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/base/write_all.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"
#include "core/logging/log.hpp"

namespace larkspin::profile_avatar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAvatarFilesLogTarget = "larkspin::profiles::avatar";
constexpr std::string_view kAvatarName = "avatar.png";
constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::uint64_t kMaxPictureBytes = 20'971'520;

// Call this straight after the failing call, with nothing in between that may set errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

AppError io(std::error_code ec) { return AppError(IoError::from(ec)); }

// Creates `file` (failing when it exists), writes, flushes to the disk, closes.
std::error_code write_new_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
    // O_EXCL makes the call fail with EEXIST rather than open a file that is already there.
    base::UniqueFd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (!out) return last_error();
    // The error is built before `out` is destroyed, so closing the descriptor on the way out
    // cannot replace the errno being reported.
    if (!base::write_all(out.get(), bytes)) return last_error();
    if (::fsync(out.get()) != 0) return last_error();
    // Closed by hand because a close can report an error too, which the destructor has no way to
    // return.
    return out.close() ? std::error_code() : last_error();
}

// Makes a rename in the folder durable. Best effort: the rename itself already
// happened, and a folder that cannot be flushed does not undo it.
void flush_folder(const fs::path& folder) {
    base::UniqueFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir) ::fsync(dir.get());
}

bool is_partial_name(std::string_view name) {
    // "avatar.png.partial" counts too: the dot after the name may be the suffix's own.
    return name.size() >= kAvatarName.size() + kPartialSuffix.size() && name.starts_with(kAvatarName) &&
           name[kAvatarName.size()] == '.' && name.ends_with(kPartialSuffix);
}

}  // namespace

fs::path aside_path(const AppPaths& paths, std::int64_t profile_id) {
    return paths.profile_dir(profile_id) /
           (std::string(kAvatarName) + "." + profile_meta::new_uuid_v4() + std::string(kPartialSuffix));
}

// Leaves "avatar.png" untouched; the caller then either commits the staged file or deletes it.
tl::expected<Staged, AppError> stage_picture(const AppPaths& paths, std::int64_t profile_id,
                                          std::span<const std::uint8_t> png) {
    std::error_code ec;
    fs::create_directories(paths.profile_dir(profile_id), ec);
    if (ec) return tl::unexpected(io(ec));
    auto partial = aside_path(paths, profile_id);
    if (auto failed = write_new_file(partial, png)) {
        // EEXIST means another file has the name: it is not ours to delete.
        if (failed != std::errc::file_exists) ::unlink(partial.c_str());
        return tl::unexpected(io(failed));
    }
    // The digest is taken from the bytes in memory, not from the file read back.
    return Staged{std::move(partial), blake3::hex(blake3::hash(png))};
}

// Both paths must be on one file system, which siblings in the profile folder normally are, since
// rename does not copy across. When the rename fails the partial file stays, and removing it is
// the caller's job.
tl::expected<void, AppError> commit_file(const fs::path& partial, const fs::path& avatar) {
    if (::rename(partial.c_str(), avatar.c_str()) != 0) return tl::unexpected(io(last_error()));
    flush_folder(avatar.parent_path());
    return {};
}

tl::expected<Aside, AppError> move_aside(const fs::path& avatar, const fs::path& partial) {
    if (::rename(avatar.c_str(), partial.c_str()) != 0) {
        // A profile without a picture is an ordinary case, so it is answered as a value and not as
        // an error.
        if (errno == ENOENT) return Aside::NothingThere;
        return tl::unexpected(io(last_error()));
    }
    return Aside::Moved;
}

// Reads in blocks of 64 KiB, so memory use does not grow with the file. "No file" and "cannot be
// read" stay apart because diff_rows clears the stored digest for the first and leaves the row
// alone for the second.
tl::expected<std::optional<std::string>, AppError> file_hash(const fs::path& file) {
    base::UniqueFd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!in) {
        if (errno == ENOENT) return std::nullopt;
        return tl::unexpected(io(last_error()));
    }
    blake3::Hasher hasher;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered anything; it is simply tried
            // again.
            if (errno == EINTR) continue;
            return tl::unexpected(io(last_error()));
        }
        if (n == 0) break;
        hasher.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
    return blake3::hex(hasher.finish());
}

// Must not run while a picture change still needs its set-aside file in this folder: the match is
// by name alone, so that file would be deleted as well.
void sweep_aside_files(const fs::path& profile_dir) {
    std::error_code ec;
    fs::directory_iterator it(profile_dir, ec);
    if (ec) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // A name that is not UTF-8 was never written by a picture change: it stays.
        if (!base::is_valid_utf8(name) || !is_partial_name(name)) continue;
        std::error_code removed;
        // `remove` also answers false, without an error, when the entry has already gone; only a
        // real error is worth a warning.
        if (!fs::remove(entry.path(), removed) && removed) {
            log::warn(kAvatarFilesLogTarget, "profile picture: a file set aside could not be deleted",
                      {{"err", removed.message()}});
        }
    }
}

tl::expected<std::vector<std::uint8_t>, AppError> load_picture_file(const fs::path& file) {
    // Only a regular file, refused by its length before it is read.
    auto bytes = io::read_regular_within(file, kMaxPictureBytes);
    // The size refusal gets its own message, since it concerns the chosen picture and not a failed
    // read; the other stages carry a system error code.
    if (!bytes && bytes.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(AppError::other("avatar: too-large"));
    if (!bytes) return tl::unexpected(io(bytes.error().code));
    auto picture = artwork::avatar_from_image_bytes(*bytes);
    if (!picture) return tl::unexpected(AppError::other("avatar: " + std::string(artwork::avatar_error_word(picture.error()))));
    return std::move(*picture);
}

tl::expected<std::string, AppError> write_picture(const AppPaths& paths, std::int64_t profile_id,
                                                  std::span<const std::uint8_t> png) {
    auto staged = stage_picture(paths, profile_id, png);
    if (!staged) return tl::unexpected(staged.error());
    // The staged file is deleted when the rename fails, so a failed write leaves no sibling
    // behind.
    if (auto done = commit_file(staged->partial, paths.profile_avatar_path(profile_id)); !done) {
        ::unlink(staged->partial.c_str());
        return tl::unexpected(done.error());
    }
    return staged->digest;
}

std::vector<RowFix> diff_rows(const std::vector<std::pair<std::int64_t, std::optional<std::string>>>& rows,
                              const AppPaths& paths) {
    std::vector<RowFix> fixes;
    for (const auto& [id, stored] : rows) {
        sweep_aside_files(paths.profile_dir(id));
        auto digest = file_hash(paths.profile_avatar_path(id));
        if (!digest) {
            log::warn(kAvatarFilesLogTarget, "profile picture: unreadable, its row left as it is",
                      {{"profile_id", id}, {"err", digest.error().to_string()}});
            continue;
        }
        // Two empty optionals are equal, so a profile with neither file nor digest needs no fix. A
        // row (7, some digest) whose file is missing yields RowFix{7, none}, and a file whose row
        // holds no digest yields its hash.
        if (*digest == stored) continue;
        fixes.push_back(RowFix{id, std::move(*digest)});
    }
    return fixes;
}

}  // namespace larkspin::profile_avatar
