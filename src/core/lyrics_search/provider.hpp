#pragma once
// The five lyrics services the online search asks, and what a caller wants back.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::lyrics_search {

// In this order of values; `as_str` is what the cache stores as the provider.
enum class Provider : std::uint8_t { Musixmatch = 0, Lrclib = 1, NetEase = 2, Megalobiz = 3, Genius = 4 };

// "musixmatch", "lrclib", "net_ease", "megalobiz", "genius".
std::string_view as_str(Provider provider) noexcept;

// The provider of exactly one of those names (case counts); none for any other.
std::optional<Provider> from_name(std::string_view name) noexcept;

enum class SyncMode : std::uint8_t {
    PlainText = 0,     // plain text wanted; synced lyrics are turned into plain
    PreferSynced = 1,  // synced wanted, plain accepted when no provider has synced
    SyncedOnly = 2,    // nothing but synced lyrics
};

}  // namespace larkspin::lyrics_search
