/*
 * Tells whether a track can be opened without its share and words the error when an open fails.
 * cached_local_file rests on cached_copy_path, which looks in the cache folder afresh on each
 * call, while explain_open_failure looks at the source's registered state and not at the cache.
 */
#include "app/netlib/track_availability.hpp"

#include <utility>

#include <fmt/format.h>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::netlib {

bool cached_local_file(std::string_view path) {
    if (!netlib_uri::is_network_uri(path)) return true;
    return cached_copy_path(path).has_value();
}

std::optional<std::filesystem::path> cached_copy_path(std::string_view uri) {
    const auto folder = sources::network_cache_dir();
    if (!folder) return std::nullopt;
    auto copy = cache::cached_file(*folder, uri);
    if (!copy) return std::nullopt;
    return std::move(copy->path);
}

AppError network_track_not_cached_error() {
    return AppError::coded(ErrorCode::NetworkTrackNotCached, "this track is on a network share and is not cached yet");
}

std::string explain_open_failure(std::string_view path, std::string_view text) {
    // A path that is no network URI, does not parse or names an unregistered source drops through
    // to the plain text, so a local file's error never gets the prefix.
    const auto parsed = netlib_uri::is_network_uri_bytes(path) ? netlib_uri::parse(path) : std::nullopt;
    if (parsed) {
        const auto source = sources::get(parsed->source_id);
        if (source && (offline::is_offline() || !is_usable(source->state())))
            return fmt::format("{}: {}", kSourceLostPrefix, text);
    }
    return std::string(text);
}

}  // namespace larkspin::netlib
