#pragma once
// The local file behind a library location: a plain path as it is, a
// network-library file ("lsnet://…") only through its copy in the network cache.
// Nothing is downloaded here.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace larkspin::netlib {

inline constexpr std::string_view kNetworkScheme = "lsnet://";

// The network cache's answer for a URI: the path of its cached copy, if any.
using CachedFileLookup = std::function<std::optional<std::filesystem::path>(std::string_view uri)>;

// `location` unchanged when it is not a network-library URI (whether or not the
// file exists). For a URI: none without a network cache (`cached_file` empty),
// without a cached copy, or when the copy is missing or empty; otherwise the
// copy's path. The copy is not marked as used: a library pass reads every copy,
// and the cache gives copies up in the order they were last played.
std::optional<std::filesystem::path> local_path_for(std::string_view location, const CachedFileLookup& cached_file);

}  // namespace larkspin::netlib
