#pragma once
// Writing a profile archive: "manifest.json", the scrubbed copy of the profile
// database as "data.db", the artwork cache under "artwork/", the picture
// "avatar.png" and, when asked for, the shared metadata artwork under
// "metadata_artwork/", in that order. Run inside atomic_write::write_with, so the
// target is replaced only by a complete archive. Blocking file, database and
// compression work; on a blocking worker.
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/profiles/archive/manifest.hpp"
#include "core/base/atomic_write.hpp"

namespace larkspin::profiles::archive {

// The profile's files as the writer finds them; any of them may be missing.
struct ArchiveSources {
    std::filesystem::path profile_dir;   // holds "avatar.png"
    std::filesystem::path database;      // copied, never read in place
    std::filesystem::path artwork_dir;   // the profile's artwork cache
    std::optional<std::filesystem::path> metadata_artwork_dir;
};

// The temporary scrubbed copy of a database; deletes the file when dropped.
class TravelCopy {
public:
    explicit TravelCopy(std::filesystem::path path) : path_(std::move(path)) {}
    TravelCopy(TravelCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TravelCopy& operator=(TravelCopy&&) = delete;
    TravelCopy(const TravelCopy&) = delete;
    TravelCopy& operator=(const TravelCopy&) = delete;
    ~TravelCopy();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Copies the database byte for byte to "export-<uuid>.tmp" beside it and scrubs
// the copy. No copy remains on failure.
tl::expected<TravelCopy, AppError> make_travel_copy(const std::filesystem::path& database);

// Whether `name` is exactly the name make_travel_copy gives its copy: "export-", a
// version-4 UUID in lower-case hyphenated form, ".tmp".
bool is_database_copy_name(std::string_view name);

// Whether `name` is such a copy's name or the name of a file the database engine
// keeps beside the copy while it is open (its "-wal", "-shm" or "-journal"): a
// kill while the copy is scrubbed leaves those too, with or without the copy.
bool is_database_copy_file_name(std::string_view name);

// Writes the archive into `out` (an empty partial). The database copy is made on
// a thread of its own, which this call waits for ("export: the database copy
// panicked" when it ends abnormally). Failures: the zip variant, the
// input/output variant, "artwork rel: …", "metadata_artwork rel: …", or the
// scrub's failure.
tl::expected<void, AppError> write_profile_archive(atomic_write::PartialFile& out, const ArchiveSources& sources,
                                   const ArchiveManifest& manifest);

// write_profile_archive() through atomic_write::write_with onto `target`.
tl::expected<void, AppError> write_to(const std::filesystem::path& target, const ArchiveSources& sources,
                                      const ArchiveManifest& manifest);

}  // namespace larkspin::profiles::archive
