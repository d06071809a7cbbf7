#pragma once
// Pictures that online metadata services name by address (artist pictures,
// album and release covers): fetched once and kept in an artwork folder under
// the name of their content hash, like every other metadata picture.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/artwork/picture_check.hpp"

namespace larkspin::artwork::metadata {

inline constexpr std::string_view kDownloadUserAgent = "Larkspin/0.1";

struct DownloadOptions {
    // The time-out of the request: the connection, the wait for the answer's head
    // and for each piece of the body, and the whole exchange.
    std::chrono::milliseconds timeout{10'000};
};

// GETs the picture at `url` (http or https only, public addresses only: each hop
// and the address connected to, redirects included) and stores it with
// store_artwork_bytes. Never fails: every problem is a WARN record, with
// the address through error::redact_url, and gives none. The body is refused
// while it streams as soon as it passes 4 MiB, and bytes that do not begin with
// a JPEG, PNG, GIF or WebP signature are never stored. Blocking: run it off the
// asynchronous runtime. Shares nothing between calls.
std::optional<std::string> download_artwork(std::string_view url, const std::filesystem::path& folder,
                                            bool thumbnails, const DownloadOptions& options = {});

// download_artwork with thumbnails of the stored picture.
std::optional<std::string> fetch_artwork(std::string_view url, const std::filesystem::path& folder);

namespace download {

inline constexpr std::uint64_t kImageMaxBytes = kPictureFileMaxBytes;
inline constexpr std::chrono::seconds kImageTimeout{15};

// Fetches one picture from an address a provider gave or the user picked, for
// the artwork commands to store. Refuses an address that is not public
// (http::is_public_url) before sending anything, follows at most 4 redirects and
// only to public addresses (http::deezer_download_redirect), refuses a server
// whose address as connected to is not public, ends the whole exchange after
// 15 s, and never holds more than 10 MiB of the body. The bytes are not
// examined. The error is a one-line text for the interface: "refusing to fetch a
// non-public URL", "http client build failed: …", "download failed: …",
// "download status {status}", "image too large ({length} bytes, max 10485760)",
// "read failed: …", "image exceeds max size (10485760 bytes)"; no text carries a
// query or credentials. Blocking: run it off the asynchronous runtime.
tl::expected<std::vector<std::uint8_t>, std::string> fetch_image_bytes(std::string_view url);

}  // namespace download

}  // namespace larkspin::artwork::metadata
