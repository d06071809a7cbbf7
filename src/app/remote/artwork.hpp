#pragma once
// Pictures of the companion server's artwork store, kept in the profile's
// "remote-artwork" cache folder (artwork_cache.hpp) under their hash: served
// from there when present, else downloaded once and stored. Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/artwork_cache.hpp"

namespace larkspin::remote {
class RemoteClient;
struct RemoteAccess;
}

namespace larkspin::remote::artwork {

// 1 to 128 hexadecimal digits of either case: the only text that may name a
// file of the cache.
bool is_artwork_hash(std::string_view hash) noexcept;

// The first of hash.jpg, .png, .webp, .gif that is a regular file in `folder`;
// none when there is none or the hash is no artwork hash.
std::optional<std::filesystem::path> find_cached_file(const std::filesystem::path& folder, std::string_view hash);

// The picture of `hash` for `profile_id`: "invalid artwork hash" before anything
// is touched; a cached cover (its time renewed) even offline or signed out;
// else "offline mode is enabled", "not signed in to a remote server", or GET
// "/api/v2/artwork/<hash>" sent once (no token refresh), streamed into a
// temporary file and moved onto its name, then the folder pruned to `bound`. A
// picture larger than `bound` is refused ("artwork body: ...").
tl::expected<std::filesystem::path, AppError> fetch_artwork(const RemoteAccess& access, std::int64_t profile_id,
                                                           std::string_view hash,
                                                           std::uint64_t bound = kArtworkCacheBound);

// The same with a client already loaded and the folder given.
tl::expected<std::filesystem::path, AppError> fetch_artwork(const RemoteClient& client,
                                                           const std::filesystem::path& folder, std::string_view hash,
                                                           std::uint64_t bound = kArtworkCacheBound);

}  // namespace larkspin::remote::artwork
