/*
 * Turns a declared asset name into the bytes of its file. The store maps each declared name to its
 * optional digest; a read looks the name up there, follows all links, checks that the real path
 * still lies below the folder, and only then reads the file and compares its digest. The order
 * matters: an undeclared name never reaches the file system, and no content is read before the
 * containment check.
 */
#include "app/plugins/host/asset_store.hpp"

#include <algorithm>
#include <system_error>

#include "core/hash/sha256.hpp"
#include "core/io/whole_file.hpp"

namespace larkspin::plugins::host {
namespace {

AssetError asset_error(AssetError::Kind kind, std::string subject, std::string computed = {}) {
    return AssetError{kind, std::move(subject), std::move(computed)};
}

// Component by component, so "/a/bc" is not taken to lie under "/a/b".
bool lies_under(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    // The folder itself ends here and is refused; only something below it counts.
    return f != file.end();
}

// Every byte compared, whatever differs first.
bool same_digest_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A manifest separates an asset's components with "/" and "\" alike, while
// this file system takes only "/": a name written with backslashes still
// finds its file.
std::filesystem::path relative_asset_path(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

std::optional<AssetStore> asset_store(const std::filesystem::path& install_dir, const std::vector<AssetDecl>& assets) {
    if (assets.empty()) return std::nullopt;
    AssetStore store{install_dir / kAssetFolderName, {}};
    for (const auto& asset : assets) store.declared.insert_or_assign(asset.filename, asset.sha256);
    return store;
}

tl::expected<std::vector<std::uint8_t>, AssetError> read_asset(const AssetStore& store, std::string_view name) {
    const auto found = store.declared.find(name);
    // Looked up as written, before separators are replaced: a name declared as "img\a.png" is not
    // found as "img/a.png".
    if (found == store.declared.end()) return tl::unexpected(asset_error(AssetError::Kind::NotDeclared, std::string(name)));
    if (name.empty()) return tl::unexpected(asset_error(AssetError::Kind::Escape, std::string(name)));
    std::error_code ec;
    // The folder's own links are followed too; otherwise a file reached through a linked
    // installation folder would not share its prefix and would be refused.
    auto folder = std::filesystem::canonical(store.folder, ec);
    if (ec) folder = store.folder;
    // Joining an absolute name drops the folder: "/etc/x" stays "/etc/x" and, if it exists, fails
    // the containment check below.
    const auto file = std::filesystem::canonical(folder / relative_asset_path(name), ec);
    if (ec) return tl::unexpected(asset_error(AssetError::Kind::Io, ec.message()));
    if (!lies_under(file, folder)) return tl::unexpected(asset_error(AssetError::Kind::Escape, std::string(name)));
    auto bytes = io::read_file_bytes(file);
    if (!bytes) return tl::unexpected(asset_error(AssetError::Kind::Io, bytes.error().message()));
    if (const auto& declared = found->second) {
        // The digest is taken from the very bytes that are returned, so no second read can differ
        // from the checked one.
        const auto computed = sha256::hex(sha256::hash(*bytes));
        if (!same_digest_text(*declared, computed))
            return tl::unexpected(asset_error(AssetError::Kind::HashMismatch, *declared, computed));
    }
    return std::move(*bytes);
}

}  // namespace larkspin::plugins::host
