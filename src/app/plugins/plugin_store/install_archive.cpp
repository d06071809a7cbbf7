/*
 * Turns archive bytes into an installed plug-in folder. install_archive reads plugin.wasm and
 * manifest.toml into memory, compares them with the registry's pin and picks the target folder;
 * stage_and_replace then checks the free space, fills a staging folder and renames it to the
 * target. Assets are passed over twice: once adding up declared sizes before anything is written,
 * once copying with the bytes really read counted against the same budget. The caller must hold
 * the plug-in's lock, because the staging folder's name depends only on the id and two installs of
 * one id would share it.
 */
#include "app/plugins/plugin_store/install_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/base/free_space.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/plugin_paths.hpp"
#include "core/plugins/manifest.hpp"
#include "core/plugins/plugin_load.hpp"
#include "core/plugins/wasm_header.hpp"

namespace larkspin::plugin_store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kAssetsPrefix = "assets/";
constexpr std::size_t kCopyPiece = 256 * 1024;

// A file this installer creates: never through a link, closed on every path.
class StagedFile {
public:
    // A failed open leaves fd_ at -1, which opened reports. O_TRUNC makes a second archive entry
    // with the same name overwrite the first, and O_NOFOLLOW refuses a link only in the last part
    // of the path.
    explicit StagedFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
    ~StagedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Call this straight after construction: it reads errno, which a system call in between may
    // change.
    tl::expected<void, AppError> opened() const {
        if (fd_ < 0) return tl::unexpected(AppError(IoError::from_errno(errno)));
        return {};
    }
    // The system may take fewer bytes than offered, so the loop goes on with the rest: if 400 of
    // 1000 are taken, 600 are offered next. A call interrupted by a signal is repeated with the
    // same bytes. An empty span succeeds without a call.
    tl::expected<void, AppError> write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return tl::unexpected(AppError(IoError::from_errno(errno)));
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

private:
    int fd_;
};

tl::expected<void, AppError> write_staged(const fs::path& path, std::span<const std::uint8_t> bytes) {
    StagedFile file(path);
    if (auto ok = file.opened(); !ok) return ok;
    return file.write(bytes);
}

// Uses the remove_all that reports through an error code and drops that code, so that clearing up
// cannot replace the error a caller is about to return.
void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A package entry that cannot be read.
AppError entry_error(std::uint64_t index, std::string_view error) {
    return AppError::other(fmt::format("read plugin zip entry {}: {}", index, error));
}

// A staging folder that could not be filled goes at once, so no half-written
// package waits in the plug-in folder; the failure is the answer.
AppError discard_staging(const fs::path& staging, AppError error) {
    remove_quietly(staging);
    return error;
}

tl::expected<void, AppError> check_component_header(std::string_view id, std::string_view version,
                                                    std::span<const std::uint8_t> component) {
    using plugins::WasmKind;
    const WasmKind kind = WasmKind::classify(component);
    if (kind.kind == WasmKind::Kind::Component) return {};
    return tl::unexpected(AppError::other(fmt::format("{} {}: plugin.wasm is {}, refusing to install \u2014 {}", id,
                                                      version, plugins::wasm_header::text(kind),
                                                      plugins::wasm_header::hint(kind.kind))));
}

// The manifest's checks against the request and the registry.
tl::expected<void, AppError> check_manifest(std::string_view id, std::span<const std::uint8_t> bytes,
                                            const ArchivePin& pin) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!base::is_valid_utf8(text)) {
        return tl::unexpected(AppError::other("manifest.toml is not utf-8: invalid utf-8 sequence"));
    }
    auto manifest = plugins::Manifest::parse(text);
    if (!manifest) return tl::unexpected(plugin_archive::manifest_error(manifest.error()));
    const plugins::PluginMetadata& plugin = manifest->plugin;
    // Without this an archive could be put in the folder of a plug-in it does not belong to, since
    // the target is chosen from the requested id.
    if (plugin.id != id) {
        return tl::unexpected(AppError::other(fmt::format("manifest id {} does not match requested {}", plugin.id, id)));
    }
    // Compared as text, not as versions: 1.2 and 1.2.0 do not match.
    if (plugin.version != pin.version) {
        return tl::unexpected(AppError::other(
            fmt::format("manifest version {} does not match registry {}", plugin.version, pin.version)));
    }
    if (plugin.world != pin.world) {
        return tl::unexpected(
            AppError::other(fmt::format("manifest world {} does not match registry {}", plugin.world, pin.world)));
    }
    return {};
}

AppError assets_too_large() {
    return AppError::other(fmt::format("plugin assets exceed {} bytes \u2014 refusing", kMaxAssetBytes));
}

// Streams one asset entry into place, adding its bytes to `total`. The stream
// was opened with what is left of the assets' budget as its limit, so it stops
// one byte past the budget, however large the entry claims or turns out to be.
tl::expected<void, AppError> copy_asset(archive::ZipEntryStream& entry, const fs::path& target, std::uint64_t& total) {
    std::error_code ec;
    // Entries can be nested, and a zip need not list its folders, so the parents are made here.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    StagedFile file(target);
    if (auto ok = file.opened(); !ok) return ok;
    std::vector<std::uint8_t> buffer(kCopyPiece);
    for (;;) {
        auto n = entry.read(buffer);
        // Kept apart from other read failures so that an asset that unpacks to more than it
        // declared gets the same message as one refused for its declared size.
        if (!n && n.error().kind == archive::ZipReadFailure::PastLimit) return tl::unexpected(assets_too_large());
        if (!n) return tl::unexpected(AppError(IoError{n.error().message, std::make_error_code(std::errc::io_error)}));
        if (*n == 0) break;
        if (auto ok = file.write(std::span<const std::uint8_t>(buffer.data(), *n)); !ok) return ok;
        total += *n;
    }
    return {};
}

// The asset entries' staged names, by entry index.
std::optional<std::string> asset_name(const archive::ZipEntryInfo& info) {
    if (info.is_folder) return std::nullopt;
    auto name = archive::enclosed_name(info);
    // The prefix is 7 characters: assets/icons/a.png gives icons/a.png, while manifest.toml and a
    // bare assets/ give none. The same goes for a name that enclosed_name rejects, so such an
    // entry is skipped rather than failing the install.
    if (!name || !name->starts_with(kAssetsPrefix) || name->size() == kAssetsPrefix.size()) return std::nullopt;
    return name->substr(kAssetsPrefix.size());
}

tl::expected<void, AppError> stage_assets(const archive::ZipReader& zip, const fs::path& staging) {
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index) {
        auto info = zip.entry(index);
        if (!info) return tl::unexpected(entry_error(index, info.error().message));
        // After 60 MiB of assets the next stream may give 4 MiB. The stream is opened before the
        // name is looked at, so an entry that can't be opened fails the install even if it is no
        // asset.
        auto stream = zip.open(index, kMaxAssetBytes - total);
        if (!stream) return tl::unexpected(entry_error(index, stream.error().message));
        const auto name = asset_name(*info);
        if (!name) continue;
        if (auto copied = copy_asset(*stream, staging / "assets" / *name, total); !copied) return copied;
    }
    return {};
}

// Refuses, before the staging folder exists, a package whose assets declare
// more than their budget or that the plug-in folder's file system has no room
// for (the declared sizes; the copy counts the real ones).
tl::expected<void, AppError> check_package_room(const archive::ZipReader& zip, const fs::path& staging,
                                                std::uint64_t manifest_bytes, std::uint64_t component_bytes) {
    std::uint64_t assets = 0;
    for (std::uint64_t index = 0; index < zip.entry_count(); ++index) {
        auto info = zip.entry(index);
        if (!info) return tl::unexpected(entry_error(index, info.error().message));
        if (!asset_name(*info)) continue;
        // The clamp keeps the sum from wrapping. The total is at most 67,108,864 before an
        // addition and at most 134,217,729 after it, so an entry that declares a huge size still
        // ends in the refusal below.
        assets += std::min(info->size, kMaxAssetBytes + 1);
        if (assets > kMaxAssetBytes) return tl::unexpected(assets_too_large());
    }
    // The old version is still on disk while staging fills, so the new package needs its whole
    // size free beside it.
    const std::vector<base::PlannedWrite> planned{{staging / plugins::kManifestFileName, manifest_bytes},
                                                  {staging / plugins::kComponentFileName, component_bytes},
                                                  {staging / "assets", assets}};
    auto shortfall = base::find_space_shortfall(planned);
    if (!shortfall) return tl::unexpected(AppError(IoError::from(shortfall.error().code, shortfall.error().folder.string())));
    // The outer value tells whether the free space could be read, the inner one describes a
    // shortage; an empty inner value means there is room.
    if (!*shortfall) return {};
    return tl::unexpected(AppError::other(fmt::format("plugin package needs {} bytes but {} has only {} free",
                                                      (*shortfall)->needed, (*shortfall)->folder.string(),
                                                      (*shortfall)->free)));
}

// Steps from the staging folder to the final rename.
tl::expected<void, AppError> stage_and_replace(const archive::ZipReader& zip, const fs::path& plugins_dir,
                                               const fs::path& target, std::string_view id,
                                               std::span<const std::uint8_t> manifest,
                                               std::span<const std::uint8_t> component) {
    // Staging inside plugins_dir keeps the final move on one file system, where rename needs no
    // copying. For the id lyrics the folder is .staging-lyrics, the same name at each attempt, so
    // what a killed install left behind is found and removed by the next one.
    const fs::path staging = plugins_dir / (std::string(kStagingPrefix) + std::string(id));
    if (auto room = check_package_room(zip, staging, manifest.size(), component.size()); !room) return room;
    remove_quietly(staging);
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    if (auto ok = write_staged(staging / plugins::kManifestFileName, manifest); !ok)
        return tl::unexpected(discard_staging(staging, std::move(ok.error())));
    if (auto ok = write_staged(staging / plugins::kComponentFileName, component); !ok)
        return tl::unexpected(discard_staging(staging, std::move(ok.error())));
    if (auto ok = stage_assets(zip, staging); !ok) return tl::unexpected(discard_staging(staging, std::move(ok.error())));
    // The old folder has to go first, because rename does not replace a directory that has files
    // in it. Staging is complete by now, so a failure before this point leaves the installed
    // version as it was.
    fs::remove_all(target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return tl::unexpected(AppError(IoError::from(ec)));
    fs::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));
    fs::rename(staging, target, ec);
    if (ec) {
        remove_quietly(staging);
        return tl::unexpected(AppError(IoError::from(ec)));
    }
    return {};
}

std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

}  // namespace

bool is_staging_folder_name(std::string_view name) {
    if (name.size() <= kStagingPrefix.size() || !name.starts_with(kStagingPrefix)) return false;
    // plugin_dir is used only to test the rest of the name as an id, so plugins is a placeholder
    // root and the path is thrown away. The name .staging-lyrics passes if lyrics is a usable id;
    // .staging- alone was refused above.
    return plugin_paths::plugin_dir("plugins", std::nullopt, name.substr(kStagingPrefix.size())).has_value();
}

namespace plugin_archive {

AppError missing_manifest() { return AppError::other("plugin zip missing manifest.toml"); }
AppError manifest_error(const plugins::ManifestError& error) { return AppError::other("parse manifest: " + error.to_string()); }
AppError invalid_id(std::string_view id) { return AppError::other("invalid plugin id: " + std::string(id)); }

}  // namespace plugin_archive

tl::expected<std::optional<std::vector<std::uint8_t>>, AppError> read_archive_entry(const archive::ZipReader& zip,
                                                                                    std::string_view name,
                                                                                    std::uint64_t limit) {
    const auto info = zip.find(name);
    // Absence is a success with an empty optional, so a caller can word its own error for a
    // missing file.
    if (!info) return std::optional<std::vector<std::uint8_t>>{};
    auto stream = zip.open(info->index, limit);
    if (!stream) return tl::unexpected(AppError::other(fmt::format("read {} from plugin zip: {}", name, stream.error().message)));
    const auto too_large = [&] {
        return tl::unexpected(AppError::other(fmt::format("{} exceeds {} bytes \u2014 refusing", name, limit)));
    };
    // The declared size is refused early when it is too large; otherwise the
    // stream's count holds whatever the entry turns out to be.
    if (info->size > limit) return too_large();
    std::vector<std::uint8_t> bytes;
    // The size was held to limit just above, so a false declaration can't reserve more than that.
    bytes.reserve(static_cast<std::size_t>(info->size));
    std::vector<std::uint8_t> buffer(kCopyPiece);
    for (;;) {
        auto n = stream->read(buffer);
        if (!n && n.error().kind == archive::ZipReadFailure::PastLimit) return too_large();
        if (!n) return tl::unexpected(AppError(IoError{n.error().message, std::make_error_code(std::errc::io_error)}));
        if (*n == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

tl::expected<void, AppError> install_archive(const plugins::PluginFolders& folders, std::string_view id,
                                             std::span<const std::uint8_t> archive_bytes, const ArchivePin& pin) {
    auto zip = archive::ZipReader::open_memory(archive_bytes);
    if (!zip) return tl::unexpected(AppError::other("open plugin zip: " + zip.error().message));
    // Both files are read whole into memory, so what is checked below is exactly what gets written
    // later; the archive isn't read again for them.
    auto component = read_archive_entry(*zip, plugins::kComponentFileName, plugins::kMaxComponentBytes);
    if (!component) return tl::unexpected(component.error());
    if (!*component) return tl::unexpected(AppError::other("plugin zip missing plugin.wasm"));
    auto manifest = read_archive_entry(*zip, plugins::kManifestFileName, kMaxArchiveManifestBytes);
    if (!manifest) return tl::unexpected(manifest.error());
    if (!*manifest) return tl::unexpected(plugin_archive::missing_manifest());

    // The pin covers the unpacked plugin.wasm, not the zip, so repacking the same component keeps
    // it valid. Digests are compared as text, so the pin must be spelled the way blake3::hex
    // writes it.
    const std::string digest = blake3::hex(blake3::hash(bytes_of(**component)));
    if (digest != pin.blake3) {
        return tl::unexpected(AppError::other(fmt::format(
            "blake3 mismatch for {}: registry pins {}, download is {} \u2014 refusing", id, pin.blake3, digest)));
    }
    if (auto ok = check_manifest(id, bytes_of(**manifest), pin); !ok) return ok;
    if (auto ok = check_component_header(id, pin.version, bytes_of(**component)); !ok) return ok;
    auto target = plugin_paths::plugin_dir(folders.plugins_dir, folders.bundled_dir, id);
    if (!target) return tl::unexpected(plugin_archive::invalid_id(id));
    return stage_and_replace(*zip, folders.plugins_dir, *target, id, bytes_of(**manifest), bytes_of(**component));
}

}  // namespace larkspin::plugin_store
