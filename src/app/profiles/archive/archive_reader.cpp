#include "app/profiles/archive/archive_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "app/profiles/archive/database_head.hpp"
#include "app/profiles/archive/unpack_limits.hpp"
#include "app/profiles/archive_unreadable.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/free_space.hpp"
#include "core/base/unique_fd.hpp"
#include "core/db/companion_files.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::profiles::archive {

namespace {

namespace fs = std::filesystem;
using larkspin::archive::ZipEntryInfo;
using larkspin::archive::ZipEntryStream;
using larkspin::archive::ZipReader;
using larkspin::archive::ZipReadFailure;

// What the zip library says of a name it does not hold.
constexpr std::string_view kNoSuchEntry = "No such file";
constexpr std::size_t kCopyBlock = 65'536;

AppError io_failure(int err, const fs::path& path) { return AppError(IoError::from_errno(err, path.string())); }

// The caller named the archive, so the answer carries the system's text alone.
tl::expected<std::uint64_t, AppError> archive_file_size(const fs::path& archive) {
    const base::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return tl::unexpected(AppError(IoError::from_errno(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return tl::unexpected(AppError(IoError::from_errno(errno)));
    return static_cast<std::uint64_t>(info.st_size);
}

tl::expected<ZipReader, AppError> open_for_import(const fs::path& archive) {
    if (auto size = archive_file_size(archive); !size) return tl::unexpected(size.error());
    auto zip = ZipReader::open_file(archive);
    if (!zip) return tl::unexpected(AppError::other("open archive: " + zip.error().message));
    return std::move(*zip);
}

// The whole of the manifest, which is small.
tl::expected<std::string, larkspin::archive::ZipReadError> read_whole(const ZipReader& zip, std::uint64_t index) {
    auto stream = zip.open(index, kManifestLimit);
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

// Streams an entry into an open file. The stream was opened with the entry's
// declared size as its limit, so an entry that yields more is stopped there.
enum class CopyFailure : std::uint8_t { Read, Write, Inflated };
struct CopyError {
    CopyFailure kind;
    std::string message;
    int err = 0;
};

tl::expected<void, CopyError> copy_entry_to(ZipEntryStream& stream, int fd) {
    std::vector<std::uint8_t> block(kCopyBlock);
    for (;;) {
        auto n = stream.read(block);
        if (!n && n.error().kind == ZipReadFailure::PastLimit) return tl::unexpected(CopyError{CopyFailure::Inflated, {}});
        if (!n) return tl::unexpected(CopyError{CopyFailure::Read, n.error().message});
        if (*n == 0) return {};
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

std::string declares_more_text(std::uint64_t declared, std::uint64_t limit) {
    return "declares " + std::to_string(declared) + " bytes, more than the " + std::to_string(limit) + " it may hold";
}

AppError import_head_error(const ZipEntryInfo& entry, HeadRefusal refusal) {
    switch (refusal.kind) {
        case HeadRefusal::Kind::Read: return AppError(ZipError{std::move(refusal.text)});
        case HeadRefusal::Kind::NotDatabase: return AppError(std::move(refusal.database));
        case HeadRefusal::Kind::LargerThanHeader: break;
    }
    return AppError::other("archive: entry " + entry.name + " " + refusal.text);
}

// The partial files of one extraction. Each entry is filled beside its target
// first and only once every entry is filled are they renamed into place, so an
// archive refused halfway (an entry that inflates past its declared size, a
// failed write) leaves none of its files behind. Partials not renamed go with
// the owner.
class PartialFiles {
public:
    PartialFiles() = default;
    PartialFiles(const PartialFiles&) = delete;
    PartialFiles& operator=(const PartialFiles&) = delete;
    ~PartialFiles() {
        for (const Filled& file : files_) ::unlink(file.partial.c_str());
    }

    void add(fs::path partial, fs::path target) { files_.push_back({std::move(partial), std::move(target)}); }

    // Renames each over its target, in the order they were filled (a later
    // entry for the same target wins); stops at the first failure.
    tl::expected<void, AppError> rename_all() {
        while (!files_.empty()) {
            const Filled& file = files_.front();
            if (::rename(file.partial.c_str(), file.target.c_str()) != 0) return tl::unexpected(io_failure(errno, file.target));
            files_.erase(files_.begin());
        }
        return {};
    }

private:
    struct Filled {
        fs::path partial;
        fs::path target;
    };
    std::vector<Filled> files_;
};

// One unpacked file, filled into a partial created new beside its target (never
// through a link, never over an existing file); the rename over the target (which
// replaces a link or file planted there rather than writing through it) waits in
// `partials`.
tl::expected<void, AppError> unpack_file(const ZipReader& zip, const ZipEntryInfo& entry, const fs::path& target,
                                         PartialFiles& partials) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec, target.parent_path().string())));
    // Named after this process, so that a start after a kill can tell it from a
    // live import and remove it.
    auto created = atomic_write::create_partial(target);
    if (!created) return tl::unexpected(io_failure(created.error().code.value(), target));
    atomic_write::PartialFile file = std::move(*created);
    fs::path partial = file.path();
    auto fail = [&](AppError error) {
        file.close();
        ::unlink(partial.c_str());
        return tl::unexpected(std::move(error));
    };
    auto stream = zip.open(entry.index, entry.size);
    if (!stream) return fail(AppError(ZipError{stream.error().message}));
    if (auto copied = copy_entry_to(*stream, file.fd()); !copied) {
        switch (copied.error().kind) {
            case CopyFailure::Inflated: return fail(inflated_error(entry));
            case CopyFailure::Read: return fail(AppError(ZipError{copied.error().message}));
            case CopyFailure::Write: return fail(io_failure(copied.error().err, target));
        }
    }
    if (auto closed = file.close(); !closed) {
        ::unlink(partial.c_str());
        return tl::unexpected(io_failure(closed.error().code.value(), target));
    }
    partials.add(std::move(partial), target);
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

// Refuses when the declared sizes bound for one file system exceed its free space.
tl::expected<void, AppError> check_free_space(const std::vector<base::PlannedWrite>& planned) {
    auto shortfall = base::find_space_shortfall(planned);
    if (!shortfall) return tl::unexpected(AppError(IoError::from(shortfall.error().code, shortfall.error().folder.string())));
    if (!*shortfall) return {};
    const base::SpaceShortfall& need = **shortfall;
    return tl::unexpected(AppError::other("archive: entries need " + std::to_string(need.needed) + " bytes but " +
                                          need.folder.string() + " has only " + std::to_string(need.free) + " free"));
}

// The preview's copy of "data.db" into its scratch file.
tl::expected<void, AppError> extract_db_entry(const ZipReader& zip, const ZipEntryInfo& entry, const fs::path& scratch) {
    auto stream = zip.open(entry.index, entry.size);
    if (!stream) return tl::unexpected(unreadable("data.db: " + stream.error().message));
    const base::UniqueFd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return tl::unexpected(AppError::other("preview scratch copy: " + std::system_category().message(errno)));
    auto copied = copy_entry_to(*stream, fd.get());
    if (copied) return {};
    switch (copied.error().kind) {
        case CopyFailure::Inflated: return tl::unexpected(unreadable("data.db: inflates past its declared size"));
        case CopyFailure::Read: return tl::unexpected(unreadable("data.db: " + copied.error().message));
        case CopyFailure::Write: break;
    }
    return tl::unexpected(
        AppError::other("preview scratch copy: " + std::system_category().message(copied.error().err)));
}

// The preview's checks of one "data.db" entry before its copy: its size, its
// header, and room for it beside the scratch file.
tl::expected<void, AppError> check_db_entry(const ZipReader& zip, const ZipEntryInfo& entry, const fs::path& scratch) {
    if (entry.size > kDatabaseEntryLimit)
        return tl::unexpected(unreadable("data.db: " + declares_more_text(entry.size, kDatabaseEntryLimit)));
    if (auto head = check_database_head(zip, entry); !head) return tl::unexpected(unreadable("data.db: " + head.error().text));
    return check_free_space({{scratch, entry.size}});
}

// The import's plan: every entry to unpack with its target, each within its
// limit and all within the archive's, the database's header checked.
using UnpackPlan = std::vector<std::pair<ZipEntryInfo, fs::path>>;

tl::expected<UnpackPlan, AppError> plan_unpack(const ZipReader& zip, const ExtractTargets& targets) {
    UnpackPlan plan;
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index) {
        auto entry = zip.entry(index);
        if (!entry) {
            return tl::unexpected(
                AppError::other("read archive entry " + std::to_string(index) + ": " + entry.error().message));
        }
        auto target = target_of(*entry, targets);
        if (!target) continue;
        const bool database = *target == targets.database;
        const std::uint64_t limit = database ? kDatabaseEntryLimit : kArtworkEntryLimit;
        if (entry->size > limit)
            return tl::unexpected(AppError::other("archive: entry " + entry->name + " " + declares_more_text(entry->size, limit)));
        total += entry->size;  // each at most 4 GiB: no overflow before the check below
        if (total > kArchiveUnpackLimit) {
            return tl::unexpected(AppError::other("archive: entries declare more than the " +
                                                  std::to_string(kArchiveUnpackLimit) + " bytes an archive may unpack to"));
        }
        if (database) {
            if (auto head = check_database_head(zip, *entry); !head)
                return tl::unexpected(import_head_error(*entry, std::move(head.error())));
        }
        plan.emplace_back(std::move(*entry), std::move(*target));
    }
    return plan;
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

tl::expected<AvatarEntry, AppError> read_avatar_entry(const fs::path& archive) {
    auto zip = open_for_import(archive);
    if (!zip) return tl::unexpected(zip.error());
    const auto entry = zip->find(kAvatarEntry);
    if (!entry) return AvatarEntry{AvatarAbsent{}};
    auto stream = zip->open(entry->index, kAvatarLimit);
    if (!stream) return tl::unexpected(AppError(ZipError{stream.error().message}));
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> block(kCopyBlock);
    for (;;) {
        auto n = stream->read(block);
        if (!n && n.error().kind == ZipReadFailure::PastLimit) return AvatarEntry{AvatarTooLarge{}};
        if (!n) return tl::unexpected(AppError(IoError{n.error().message, {}}));
        if (*n == 0) break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    return AvatarEntry{std::move(bytes)};
}

tl::expected<void, AppError> extract_archive(const fs::path& archive, const ExtractTargets& targets) {
    auto zip = open_for_import(archive);
    if (!zip) return tl::unexpected(zip.error());
    auto plan = plan_unpack(*zip, targets);
    if (!plan) return tl::unexpected(plan.error());
    std::vector<base::PlannedWrite> sizes;
    for (const auto& [entry, target] : *plan) sizes.push_back({target, entry.size});
    if (auto room = check_free_space(sizes); !room) return room;
    PartialFiles partials;
    for (const auto& [entry, target] : *plan) {
        if (auto written = unpack_file(*zip, entry, target, partials); !written) return written;
    }
    return partials.rename_all();
}

tl::expected<ArchiveScan, AppError> scan_archive(const fs::path& archive, const fs::path& scratch) {
    auto size = archive_file_size(archive);
    if (!size) return tl::unexpected(size.error());
    auto zip = ZipReader::open_file(archive);
    if (!zip) return tl::unexpected(unreadable("not a zip: " + zip.error().message));
    const auto manifest_entry = zip->find(kManifestEntry);
    if (!manifest_entry) return tl::unexpected(unreadable("no manifest.json: " + std::string(kNoSuchEntry)));
    auto text = read_whole(*zip, manifest_entry->index);
    if (!text) return tl::unexpected(unreadable("read manifest: " + text.error().message));
    auto manifest = wire::from_json<ArchiveManifest>(*text);
    if (!manifest) return tl::unexpected(manifest_error(manifest.error()));

    ArchiveScan scan{std::nullopt, std::nullopt, std::move(*manifest), *size};
    if (scan.manifest.archive_version != kArchiveVersion) return scan;

    std::uint64_t artwork = 0;
    std::uint64_t metadata_artwork = 0;
    std::vector<ZipEntryInfo> databases;
    for (std::uint64_t index = 0; index < zip->entry_count(); ++index) {
        auto entry = zip->entry(index);
        if (!entry) return tl::unexpected(entry_error(index, entry.error().message));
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
        if (auto checked = check_db_entry(*zip, entry, scratch); !checked) return tl::unexpected(checked.error());
        if (auto copied = extract_db_entry(*zip, entry, scratch); !copied) return tl::unexpected(copied.error());
    }
    scan.artwork_entries = artwork;
    scan.metadata_artwork_entries = metadata_artwork;
    return scan;
}

void remove_scratch(const fs::path& scratch) {
    std::error_code ec;
    fs::remove(scratch, ec);
    for (const std::string_view suffix : db::kCompanionSuffixes) {
        fs::path companion = scratch;
        companion += suffix;
        fs::remove(companion, ec);
    }
}

}  // namespace larkspin::profiles::archive
