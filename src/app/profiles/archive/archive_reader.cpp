#include "app/profiles/archive/archive_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>

#include "app/db/profile_meta.hpp"
#include "app/profiles/archive_unreadable.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/base/unique_fd.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::profiles::archive {

namespace {

namespace fs = std::filesystem;
using larkspin::archive::ZipEntryInfo;
using larkspin::archive::ZipEntryStream;
using larkspin::archive::ZipReader;

// What the zip library says of a name it does not hold.
constexpr std::string_view kNoSuchEntry = "No such file";
constexpr std::size_t kCopyBlock = 65'536;

AppError io_failure(int err, const fs::path& path) { return AppError(IoError::from_errno(err, path.string())); }

AppError unreadable(std::string_view reason) {
    return AppError::other(std::string(kUnreadablePrefix) + ": " + std::string(reason));
}

tl::expected<std::uint64_t, AppError> archive_file_size(const fs::path& archive) {
    const base::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return tl::unexpected(io_failure(errno, archive));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return tl::unexpected(io_failure(errno, archive));
    return static_cast<std::uint64_t>(info.st_size);
}

tl::expected<ZipReader, AppError> open_for_import(const fs::path& archive) {
    if (auto size = archive_file_size(archive); !size) return tl::unexpected(size.error());
    auto zip = ZipReader::open_file(archive);
    if (!zip) return tl::unexpected(AppError::other("open archive: " + zip.error().message));
    return std::move(*zip);
}

// The whole of a small entry (the manifest).
tl::expected<std::string, larkspin::archive::ZipReadError> read_whole(const ZipReader& zip, std::uint64_t index) {
    auto stream = zip.open(index);
    if (!stream) return tl::unexpected(stream.error());
    std::string out;
    std::array<std::uint8_t, 4096> block{};
    for (;;) {
        auto n = stream->read(block);
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) return out;
        out.append(reinterpret_cast<const char*>(block.data()), *n);
    }
}

// Streams an entry into an open file, stopping an entry that yields more than
// it declares.
enum class CopyFailure : std::uint8_t { Read, Write, Inflated };
struct CopyError {
    CopyFailure kind;
    std::string message;
    int err = 0;
};

tl::expected<void, CopyError> copy_entry_to(ZipEntryStream& stream, std::uint64_t declared, int fd) {
    std::vector<std::uint8_t> block(kCopyBlock);
    std::uint64_t written = 0;
    for (;;) {
        auto n = stream.read(block);
        if (!n) return tl::unexpected(CopyError{CopyFailure::Read, n.error().message});
        if (*n == 0) return {};
        written += *n;
        if (written > declared) return tl::unexpected(CopyError{CopyFailure::Inflated, {}});
        std::size_t at = 0;
        while (at < *n) {
            const ssize_t put = ::write(fd, block.data() + at, *n - at);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return tl::unexpected(CopyError{CopyFailure::Write, {}, errno});
            at += static_cast<std::size_t>(put);
        }
    }
}

AppError inflated_error(const ZipEntryInfo& entry) {
    return AppError::other("archive: entry " + entry.name + " inflates past its declared size");
}

// One unpacked file: created new beside its target (never through a link, never
// over an existing file), filled, then renamed over the target, so a link or
// file planted at the target is replaced rather than written through.
tl::expected<void, AppError> unpack_file(const ZipReader& zip, const ZipEntryInfo& entry, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, target.parent_path().string())));
    fs::path partial = target;
    partial += "." + profile_meta::new_uuid_v4() + ".partial";
    base::UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return tl::unexpected(io_failure(errno, partial));
    auto fail = [&](AppError error) {
        fd.reset();
        ::unlink(partial.c_str());
        return tl::unexpected(std::move(error));
    };
    auto stream = zip.open(entry.index);
    if (!stream) return fail(AppError(ZipError{stream.error().message}));
    if (auto copied = copy_entry_to(*stream, entry.size, fd.get()); !copied) {
        switch (copied.error().kind) {
            case CopyFailure::Inflated: return fail(inflated_error(entry));
            case CopyFailure::Read: return fail(AppError(ZipError{copied.error().message}));
            case CopyFailure::Write: return fail(io_failure(copied.error().err, target));
        }
    }
    if (!fd.close()) {
        const int err = errno;
        ::unlink(partial.c_str());
        return tl::unexpected(io_failure(err, target));
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(partial.c_str());
        return tl::unexpected(io_failure(err, target));
    }
    return {};
}

// Where an entry goes, or none for an entry that stays in the archive.
std::optional<fs::path> target_of(const ZipEntryInfo& entry, const ExtractTargets& targets) {
    if (entry.name.empty() || entry.is_folder) return std::nullopt;
    const auto name = larkspin::archive::enclosed_name(entry);
    if (!name || name->empty()) return std::nullopt;
    if (*name == kDatabaseEntry) return targets.database;
    if (name->starts_with(kArtworkPrefix) && name->size() > kArtworkPrefix.size()) {
        return targets.artwork_dir / name->substr(kArtworkPrefix.size());
    }
    if (name->size() > kMetadataArtworkPrefix.size() && name->starts_with(kMetadataArtworkPrefix)) {
        return targets.metadata_artwork / name->substr(kMetadataArtworkPrefix.size());
    }
    return std::nullopt;
}

// The nearest folder of `path` (itself or an ancestor) that exists.
fs::path existing_ancestor(fs::path path) {
    std::error_code ec;
    while (!path.empty() && !fs::is_directory(path, ec) && path != path.parent_path()) path = path.parent_path();
    return path.empty() ? fs::path(".") : path;
}

// Refuses when the declared sizes bound for one file system exceed its free space.
tl::expected<void, AppError> check_free_space(const std::vector<std::pair<fs::path, std::uint64_t>>& planned) {
    struct Need {
        fs::path folder;
        std::uint64_t bytes = 0;
        std::uint64_t free = 0;
    };
    std::map<dev_t, Need> by_device;
    for (const auto& [target, size] : planned) {
        const fs::path folder = existing_ancestor(target.parent_path());
        struct stat info {};
        struct statvfs space {};
        if (::stat(folder.c_str(), &info) != 0) return tl::unexpected(io_failure(errno, folder));
        auto [it, fresh] = by_device.try_emplace(info.st_dev);
        if (fresh) {
            if (::statvfs(folder.c_str(), &space) != 0) return tl::unexpected(io_failure(errno, folder));
            it->second.folder = folder;
            it->second.free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        }
        // Saturating: declared sizes are outside input.
        it->second.bytes = it->second.bytes + size < it->second.bytes ? UINT64_MAX : it->second.bytes + size;
    }
    for (const auto& [device, need] : by_device) {
        if (need.bytes > need.free) {
            return tl::unexpected(AppError::other("archive: entries need " + std::to_string(need.bytes) +
                                                  " bytes but " + need.folder.string() + " has only " +
                                                  std::to_string(need.free) + " free"));
        }
    }
    return {};
}

// The preview's copy of "data.db" into its scratch file.
tl::expected<void, AppError> copy_db_entry(const ZipReader& zip, const ZipEntryInfo& entry, const fs::path& scratch) {
    auto stream = zip.open(entry.index);
    if (!stream) return tl::unexpected(unreadable("data.db: " + stream.error().message));
    const base::UniqueFd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return tl::unexpected(AppError::other("preview scratch copy: " + std::system_category().message(errno)));
    auto copied = copy_entry_to(*stream, entry.size, fd.get());
    if (copied) return {};
    switch (copied.error().kind) {
        case CopyFailure::Inflated: return tl::unexpected(unreadable("data.db: inflates past its declared size"));
        case CopyFailure::Read: return tl::unexpected(unreadable("data.db: " + copied.error().message));
        case CopyFailure::Write: break;
    }
    return tl::unexpected(
        AppError::other("preview scratch copy: " + std::system_category().message(copied.error().err)));
}

}  // namespace

tl::expected<ArchiveManifest, AppError> read_manifest(const fs::path& archive) {
    auto zip = open_for_import(archive);
    if (!zip) return tl::unexpected(zip.error());
    const auto entry = zip->find(kManifestEntry);
    if (!entry) return tl::unexpected(AppError::other("missing manifest.json: " + std::string(kNoSuchEntry)));
    auto text = read_whole(*zip, entry->index);
    if (!text) return tl::unexpected(AppError(IoError{text.error().message, {}}));
    auto manifest = wire::from_json<ArchiveManifest>(*text);
    if (!manifest) return tl::unexpected(AppError::other("decode manifest: " + manifest.error()));
    return std::move(*manifest);
}

tl::expected<AvatarEntry, AppError> read_avatar(const fs::path& archive) {
    auto zip = open_for_import(archive);
    if (!zip) return tl::unexpected(zip.error());
    const auto entry = zip->find(kAvatarEntry);
    if (!entry) return AvatarEntry{AvatarAbsent{}};
    auto stream = zip->open(entry->index);
    if (!stream) return tl::unexpected(AppError(ZipError{stream.error().message}));
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> block(kCopyBlock);
    for (;;) {
        auto n = stream->read(block);
        if (!n) return tl::unexpected(AppError(IoError{n.error().message, {}}));
        if (*n == 0) break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*n));
        if (bytes.size() > kAvatarLimit) return AvatarEntry{AvatarTooLarge{}};
    }
    return AvatarEntry{std::move(bytes)};
}

tl::expected<void, AppError> extract(const fs::path& archive, const ExtractTargets& targets) {
    auto zip = open_for_import(archive);
    if (!zip) return tl::unexpected(zip.error());
    std::vector<std::pair<ZipEntryInfo, fs::path>> plan;
    std::vector<std::pair<fs::path, std::uint64_t>> sizes;
    for (std::uint64_t index = 0; index < zip->entry_count(); ++index) {
        auto entry = zip->entry(index);
        if (!entry) {
            return tl::unexpected(
                AppError::other("read archive entry " + std::to_string(index) + ": " + entry.error().message));
        }
        auto target = target_of(*entry, targets);
        if (!target) continue;
        sizes.emplace_back(*target, entry->size);
        plan.emplace_back(std::move(*entry), std::move(*target));
    }
    if (auto room = check_free_space(sizes); !room) return room;
    for (const auto& [entry, target] : plan) {
        if (auto written = unpack_file(*zip, entry, target); !written) return written;
    }
    return {};
}

tl::expected<ArchiveScan, AppError> inspect(const fs::path& archive, const fs::path& scratch) {
    auto size = archive_file_size(archive);
    if (!size) return tl::unexpected(size.error());
    auto zip = ZipReader::open_file(archive);
    if (!zip) return tl::unexpected(unreadable("not a zip: " + zip.error().message));
    const auto manifest_entry = zip->find(kManifestEntry);
    if (!manifest_entry) return tl::unexpected(unreadable("no manifest.json: " + std::string(kNoSuchEntry)));
    auto text = read_whole(*zip, manifest_entry->index);
    if (!text) return tl::unexpected(unreadable("read manifest: " + text.error().message));
    auto manifest = wire::from_json<ArchiveManifest>(*text);
    if (!manifest) return tl::unexpected(unreadable("decode manifest: " + manifest.error()));

    ArchiveScan scan{std::nullopt, std::nullopt, std::move(*manifest), *size};
    if (scan.manifest.archive_version != kArchiveVersion) return scan;

    std::uint64_t artwork = 0;
    std::uint64_t metadata_artwork = 0;
    std::vector<ZipEntryInfo> databases;
    for (std::uint64_t index = 0; index < zip->entry_count(); ++index) {
        auto entry = zip->entry(index);
        if (!entry) return tl::unexpected(unreadable("entry " + std::to_string(index) + ": " + entry.error().message));
        if (entry->is_folder) continue;
        std::string name = entry->name;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (name.size() >= kArtworkPrefix.size() && name.starts_with(kArtworkPrefix)) {
            ++artwork;
        } else if (name.size() > kMetadataArtworkPrefix.size() && name.starts_with(kMetadataArtworkPrefix)) {
            ++metadata_artwork;
        } else if (name == kDatabaseEntry) {
            databases.push_back(std::move(*entry));
        }
    }
    if (databases.empty()) return tl::unexpected(no_database_error());
    // Each is written over the scratch file in turn; the last one stays.
    for (const ZipEntryInfo& entry : databases) {
        std::vector<std::pair<fs::path, std::uint64_t>> need{{scratch, entry.size}};
        if (auto room = check_free_space(need); !room) return tl::unexpected(room.error());
        if (auto copied = copy_db_entry(*zip, entry, scratch); !copied) return tl::unexpected(copied.error());
    }
    scan.artwork_entries = artwork;
    scan.metadata_artwork_entries = metadata_artwork;
    return scan;
}

void remove_scratch(const fs::path& scratch) {
    std::error_code ec;
    fs::remove(scratch, ec);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path companion = scratch;
        companion += suffix;
        fs::remove(companion, ec);
    }
}

}  // namespace larkspin::profiles::archive
