#include "app/profiles/archive/archive_writer.hpp"

#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/db/profile_meta.hpp"
#include "app/profiles/archive/scrub.hpp"
#include "core/archive/zip_writer.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/clock.hpp"
#include "core/base/regular_file.hpp"
#include "core/db/companion_files.hpp"
#include "core/io/copy_file.hpp"

namespace larkspin::profiles::archive {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopyPrefix = "export-";
constexpr std::string_view kCopySuffix = ".tmp";

AppError zip_failure(larkspin::archive::ZipWriteError e) { return AppError(ZipError{std::move(e.message)}); }

// Every regular file below `folder` (links are neither followed nor stored), in
// listing order, as "<prefix><path below the folder>". A part of the folder that
// cannot be listed fails the archive: an archive without it would pass for whole.
tl::expected<void, AppError> add_tree(larkspin::archive::ZipWriter& zip, const fs::path& folder, std::string_view prefix,
                                      std::string_view rel_failure) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    fs::recursive_directory_iterator it(folder, ec);
    for (;; it.increment(ec)) {
        if (ec) return tl::unexpected(AppError(IoError::from(ec, "listing " + folder.string())));
        if (it == fs::recursive_directory_iterator()) break;
        std::error_code status_ec;
        if (!it->is_regular_file(status_ec) || it->is_symlink(status_ec)) continue;
        // A file still being written (a thumbnail, say) is renamed away before
        // the archive reads it, and is no part of what the folder holds anyway.
        if (it->path().filename().string().ends_with(atomic_write::kPartialSuffix)) continue;
        const fs::path rel = it->path().lexically_relative(folder);
        if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
            return tl::unexpected(AppError::other(std::string(rel_failure) + it->path().string() + " is not below " +
                                                  folder.string()));
        if (auto added = zip.add_file(std::string(prefix) + rel.generic_string(), it->path()); !added)
            return tl::unexpected(zip_failure(std::move(added.error())));
    }
    return {};
}

// The copy on a thread of its own: the scrub opens a connection and may vacuum
// a large file, and an abnormal end there must not take the writer with it.
tl::expected<TravelCopy, AppError> copy_in_scoped_thread(const fs::path& database) {
    std::optional<tl::expected<TravelCopy, AppError>> result;
    // A thread the system cannot give (no memory for its stack, a task limit)
    // ends this archive with an error like any other failure of the copy.
    try {
        std::thread worker([&] {
            try {
                result.emplace(make_travel_copy(database));
            } catch (...) {
                result.reset();
            }
        });
        worker.join();
    } catch (const std::system_error& e) {
        return tl::unexpected(AppError::other(std::string("export: the database copy could not start: ") + e.what()));
    }
    if (!result) return tl::unexpected(AppError::other("export: the database copy panicked"));
    return std::move(*result);
}

}  // namespace

TravelCopy::~TravelCopy() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
    for (const std::string_view suffix : db::kCompanionSuffixes) {
        fs::path companion = path_;
        companion += suffix;
        fs::remove(companion, ignored);
    }
}

tl::expected<TravelCopy, AppError> make_travel_copy(const fs::path& database) {
    TravelCopy copy(database.parent_path() /
                    (std::string(kCopyPrefix) + profile_meta::new_uuid_v4() + std::string(kCopySuffix)));
    // The database engine follows a linked data.db, so the copy does too.
    std::error_code ec;
    const fs::path source = fs::canonical(database, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, "copying " + database.string())));
    // Not fs::copy_file: a copy cut short by a full disk comes back from it as an
    // input/output error, and the user would not learn to free space.
    if (auto copied = fs_util::copy_file_contents(source, copy.path()); !copied)
        return tl::unexpected(AppError(IoError::from(copied.error().code, "copying " + database.string())));
    if (auto scrubbed = prepare_travel_copy(copy.path()); !scrubbed) return tl::unexpected(scrubbed.error());
    return copy;
}

bool is_database_copy_name(std::string_view name) {
    if (!name.starts_with(kCopyPrefix) || !name.ends_with(kCopySuffix)) return false;
    name.remove_prefix(kCopyPrefix.size());
    name.remove_suffix(kCopySuffix.size());
    return profile_meta::is_uuid_v4(name);
}

bool is_database_copy_file_name(std::string_view name) {
    if (is_database_copy_name(name)) return true;
    for (const std::string_view suffix : db::kCompanionSuffixes)
        if (name.ends_with(suffix) && is_database_copy_name(name.substr(0, name.size() - suffix.size()))) return true;
    return false;
}

tl::expected<void, AppError> write_profile_archive(atomic_write::PartialFile& out, const ArchiveSources& sources,
                                   const ArchiveManifest& manifest) {
    const auto started = static_cast<std::time_t>(clock::now_ms() / 1000);
    auto zip = larkspin::archive::ZipWriter::start(out.fd(), started);
    if (!zip) return tl::unexpected(zip_failure(std::move(zip.error())));
    if (auto added = zip->add_bytes(kManifestEntry, manifest_text(manifest)); !added)
        return tl::unexpected(zip_failure(std::move(added.error())));

    // Kept until the archive is finished: the zip writer reads its files then.
    std::optional<TravelCopy> database_copy;
    std::error_code ec;
    (void)fs::status(sources.database, ec);
    if (!ec) {
        auto copied = copy_in_scoped_thread(sources.database);
        if (!copied) return tl::unexpected(copied.error());
        database_copy.emplace(std::move(*copied));
        if (auto added = zip->add_file(kDatabaseEntry, database_copy->path()); !added)
            return tl::unexpected(zip_failure(std::move(added.error())));
    }
    if (auto added = add_tree(*zip, sources.artwork_dir, kArtworkPrefix, "artwork rel: "); !added) return added;
    if (const fs::path avatar = sources.profile_dir / kAvatarEntry; base::is_regular_file_itself(avatar)) {
        if (auto added = zip->add_file(kAvatarEntry, avatar); !added)
            return tl::unexpected(zip_failure(std::move(added.error())));
    }
    if (sources.metadata_artwork_dir) {
        if (auto added = add_tree(*zip, *sources.metadata_artwork_dir, kMetadataArtworkPrefix, "metadata_artwork rel: ");
            !added)
            return added;
    }
    if (auto finished = zip->finish(); !finished) return tl::unexpected(zip_failure(std::move(finished.error())));
    return {};
}

tl::expected<void, AppError> write_to(const fs::path& target, const ArchiveSources& sources,
                                      const ArchiveManifest& manifest) {
    return atomic_write::write_with<AppError>(
        target, [&](atomic_write::PartialFile& out) { return write_profile_archive(out, sources, manifest); });
}

}  // namespace larkspin::profiles::archive
