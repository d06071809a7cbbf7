#pragma once
// Reading a profile archive for the import and the preview: the manifest, the
// picture entry, the unpacking of the database and artwork into a new profile's
// folders, and the preview's scan that counts the artwork and copies the
// database to a scratch file. Blocking file work; blocking-pool bodies.
//
// What an unpacking refuses, whatever the archive claims: names that would leave
// their folder (enclosed_name), symbolic-link entries, files that already exist
// or are links (each file is created new and renamed into place), an entry or a
// whole archive larger than its limit (unpack_limits.hpp), a "data.db" whose
// first block is no database header or states a smaller database, more
// declared bytes than the target's file system has free (all checked before
// anything is created), and an entry that inflates past the size it declares
// (counted as it inflates).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/profiles/archive/manifest.hpp"

namespace larkspin::profiles::archive {

// The picture limit: 20 MiB; an entry that yields more is left out.
inline constexpr std::uint64_t kAvatarLimit = 20'971'520;

// Opens the archive and decodes "manifest.json": "open archive: ...", "missing
// manifest.json: ...", "decode manifest: ..." or the Io error.
tl::expected<ArchiveManifest, AppError> read_manifest(const std::filesystem::path& archive);

struct AvatarAbsent {};
struct AvatarTooLarge {};
using AvatarEntry = std::variant<AvatarAbsent, AvatarTooLarge, std::vector<std::uint8_t>>;

// The bytes of "avatar.png" (at most kAvatarLimit), AvatarTooLarge past that,
// AvatarAbsent without one.
tl::expected<AvatarEntry, AppError> read_avatar_entry(const std::filesystem::path& archive);

struct ExtractTargets {
    std::filesystem::path database;          // the new profile's "data.db"
    std::filesystem::path artwork_dir;       // its artwork cache folder
    std::filesystem::path metadata_artwork;  // the shared metadata-artwork folder
};

// Writes "data.db", the "artwork/" entries below the artwork folder and the
// "metadata_artwork/" entries below the shared folder (replacing a file of the
// same name there); skips every other entry and every unsafe one. Refuses before
// it creates anything with "archive: entry <name> declares <n> bytes, more than
// the <limit> it may hold", "archive: entries declare more than the <limit>
// bytes an archive may unpack to", SQLite's "file is not a database" (a database
// error) or "archive: entry data.db declares <n> bytes, more than the <m> its
// database header states", and "archive: entries need <n> bytes but <folder>
// has only <m> free"; with "archive: entry <name> inflates past its declared
// size" when an entry lies about its size. Every file is filled beside its
// target first and renamed into place once all are filled, so a refusal halfway
// leaves no file of the archive behind (only folders it made on the way).
tl::expected<void, AppError> extract_archive(const std::filesystem::path& archive, const ExtractTargets& targets);

// The preview's scan of an archive.
struct ArchiveScan {
    std::optional<std::uint64_t> artwork_entries;           // both absent unless version 1
    std::optional<std::uint64_t> metadata_artwork_entries;
    ArchiveManifest manifest;
    std::uint64_t archive_bytes = 0;
};

// Reads the manifest and, for version 1, counts the artwork entries and copies
// "data.db" to `scratch` (the last one when several are named so). Failures read
// "archive: unreadable: <reason>"; the scratch file's own failures "preview
// scratch copy: ..."; the archive file's the Io error. A "data.db" over its limit
// or whose first block is no database header is refused before the scratch
// file is written ("archive: unreadable: data.db: file is not a database").
tl::expected<ArchiveScan, AppError> scan_archive(const std::filesystem::path& archive, const std::filesystem::path& scratch);

// Deletes the scratch file and its "-wal", "-shm" and "-journal" companions,
// ignoring every failure.
void remove_scratch(const std::filesystem::path& scratch);

}  // namespace larkspin::profiles::archive
