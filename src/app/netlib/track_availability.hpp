#pragma once
// Whether a track can be read without its network share, the path of its
// cached copy, and the text of a failed open that tells a lost network source
// from a broken file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/error.hpp"
#include "core/playback/stream/stream_error.hpp"

namespace larkspin::netlib {

// True for a path that is not a network location (whether or not the file
// exists); for a network location, true only when the loaded profile's cache
// holds a finished, non-empty copy of it.
bool cached_local_file(std::string_view path);

// The loaded profile's cached copy of a network-library URI (marked as used), or
// none without a cache folder or a finished copy. Matches `CachedFileLookup`, so
// `local_path_for` can resolve library locations through it.
std::optional<std::filesystem::path> cached_copy_path(std::string_view uri);

// The coded refusal of a network-library track that is needed as a local file
// while the cache holds no copy of it (analysis, spectrograms).
AppError network_track_not_cached_error();

inline constexpr std::string_view kSourceLostPrefix = playback::kSourceUnreachableText;

// "network source unreachable: " + text for a network track whose registered
// source is not usable (or while offline mode is on); `text` unchanged otherwise.
std::string explain_open_failure(std::string_view path, std::string_view text);

}  // namespace larkspin::netlib
