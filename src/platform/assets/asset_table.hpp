#pragma once
// The interface's files, compiled into the executable as Brotli streams, with the
// hash sources the pages' content security policy must list. Generated at build
// time from ui/ (tools/asset_table_gen); immutable and shared without locks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::assets {

// The directive a hash source belongs to.
enum class HashKind : std::uint8_t {
    Script = 0,  // "script-src"
    Style = 1,   // "style-src"
};

// A content-security-policy hash source: "'sha256-<44 characters of Base64>'".
struct PolicyHash {
    HashKind kind;
    std::string_view source;
};

struct AssetEntry {
    std::string_view key;   // "/" + path relative to the interface folder; case matters
    std::string_view data;  // the whole file as one Brotli stream (22-bit window)
};

struct PageHashes {
    std::string_view key;  // an HTML page's key
    std::span<const PolicyHash> hashes;
};

// Placeholders the build step writes into pages and the server replaces with a
// fresh nonce on every request. Neither can otherwise occur in a page.
inline constexpr std::string_view kStyleNoncePlaceholder = "LARKSPIN_STYLE_NONCE_7b1e2c";
inline constexpr std::string_view kScriptNoncePlaceholder = "LARKSPIN_SCRIPT_NONCE_4f9a0d";

class AssetTable {
public:
    // `entries` and `pages` must be sorted by key (byte order); the generator
    // guarantees it, and a lookup relies on it.
    constexpr AssetTable(std::span<const AssetEntry> entries, std::span<const PolicyHash> global,
                         std::span<const PageHashes> pages) noexcept
        : entries_(entries), global_(global), pages_(pages) {}

    // Exact byte-for-byte lookup; allocates nothing. Null when absent.
    const AssetEntry* find(std::string_view key) const noexcept;

    // The decompressed content, or nothing when the key is absent or its stream
    // does not decode (both look the same to the caller).
    std::optional<std::string> get(std::string_view key) const;

    // The global list in stored order, then the page's own list when it has one.
    std::vector<PolicyHash> policy_hashes(std::string_view page_key) const;

    std::span<const AssetEntry> entries() const noexcept { return entries_; }
    std::span<const PolicyHash> global_hashes() const noexcept { return global_; }
    std::span<const PageHashes> pages() const noexcept { return pages_; }

private:
    std::span<const AssetEntry> entries_;
    std::span<const PolicyHash> global_;
    std::span<const PageHashes> pages_;
};

// Decodes one whole Brotli stream; nothing when it is malformed or truncated.
std::optional<std::string> brotli_decode(std::string_view stream);

// The compiled-in interface (defined by the generated source).
const AssetTable& interface_assets();

}  // namespace larkspin::assets
