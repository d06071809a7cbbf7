#pragma once
// Pictures that online metadata services name by address (artist pictures,
// album and release covers): fetched once and kept in an artwork folder under
// the name of their content hash, like every other metadata picture.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::artwork::metadata {

inline constexpr std::string_view kDownloadUserAgent = "Larkspin/0.1";

struct DownloadOptions {
    // The time-out of the request: the connection, the wait for the answer's head
    // and for each piece of the body, and the time the body may take as a whole
    // once it flows.
    std::chrono::milliseconds timeout{10'000};
};

// GETs the picture at `url` (http or https only, redirects included) and stores
// it with store_artwork_bytes. Never fails: every problem is a WARN record, with
// the address through error::redact_url, and gives none. The body is refused
// while it streams as soon as it passes 4 MiB, and bytes that do not begin with
// a JPEG, PNG, GIF or WebP signature are never stored. Blocking: run it off the
// asynchronous runtime. Shares nothing between calls.
std::optional<std::string> download_artwork(std::string_view url, const std::filesystem::path& folder,
                                            bool thumbnails, const DownloadOptions& options = {});

// download_artwork with thumbnails of the stored picture.
std::optional<std::string> fetch_artwork(std::string_view url, const std::filesystem::path& folder);

}  // namespace larkspin::artwork::metadata
