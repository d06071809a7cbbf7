#pragma once
// Pictures of the companion server's artwork store, kept in the profile's
// "remote-artwork" cache folder under their hash.
#include <filesystem>
#include <optional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::remote::artwork {

// The cached file of `hash` (1 to 128 hexadecimal characters, else "invalid
// artwork hash"), its modification time moved to now; else downloaded by GET
// "/api/v2/artwork/<hash>" and stored. None when the server has no such picture.
// Offline mode refuses a download with "offline mode is enabled". Blocking.
tl::expected<std::optional<std::filesystem::path>, AppError> fetch_artwork(const RemoteClient& client,
                                                                          const std::filesystem::path& cache_dir,
                                                                          std::string_view hash);

// The first of hash.jpg, .png, .webp, .gif that is a regular file in `folder`;
// none when there is none or the hash is no plain file-name component.
std::optional<std::filesystem::path> find_cached_file(const std::filesystem::path& folder, std::string_view hash);

}  // namespace larkspin::remote::artwork
