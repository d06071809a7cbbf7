#pragma once
// The build step that turns the interface folder into the asset table: page
// rewriting (style nonce placeholders), CSP hash sources, Brotli compression and
// the generated C++ source. The host tool tools/asset_table_gen runs it at build
// time; tests run it on small fixture folders and serve from the result.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "platform/assets/asset_table.hpp"

namespace larkspin::assets {

struct BuiltHash {
    HashKind kind;
    std::string source;
};

struct BuiltEntry {
    std::string key;
    std::string data;  // Brotli stream
    std::size_t size = 0;  // uncompressed bytes, for the build log only
};

struct BuiltAssets {
    std::vector<BuiltEntry> entries;  // sorted by key
    std::vector<BuiltHash> global;    // script hashes of every ".js" file, sorted by source
    std::vector<std::pair<std::string, std::vector<BuiltHash>>> pages;  // every ".html" page, sorted by key
};

// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string hash_source(std::string_view bytes);

// One Brotli stream with a 22-bit window.
std::string brotli_encode(std::string_view bytes);

// Gives every style element a nonce attribute holding the style placeholder and
// collects the text of every inline script element (one without "src").
std::string rewrite_page(std::string_view html, std::vector<std::string>& inline_scripts);

// Reads every regular file under `folder`.
tl::expected<BuiltAssets, std::string> build_assets(const std::filesystem::path& folder);

// The C++ source that defines interface_assets().
std::string write_table_source(const BuiltAssets& assets);

// An AssetTable viewing data held in memory.
class OwnedAssetTable {
public:
    explicit OwnedAssetTable(BuiltAssets assets);
    OwnedAssetTable(const OwnedAssetTable&) = delete;
    OwnedAssetTable& operator=(const OwnedAssetTable&) = delete;

    const AssetTable& table() const { return table_; }

private:
    BuiltAssets assets_;
    std::vector<AssetEntry> entries_;
    std::vector<PolicyHash> global_;
    std::vector<std::vector<PolicyHash>> page_lists_;
    std::vector<PageHashes> pages_;
    AssetTable table_{{}, {}, {}};
};

}  // namespace larkspin::assets
