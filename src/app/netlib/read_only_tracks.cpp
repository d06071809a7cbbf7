/*
 * Refuses changes to network tracks: a path that is_network_uri accepts yields an AppError, any
 * other an empty success.
 */
#include "app/netlib/read_only_tracks.hpp"

#include <string>

#include "core/base/netlib_uri.hpp"

namespace larkspin::netlib {

tl::expected<void, AppError> refuse_network_track(std::string_view path) {
    if (netlib_uri::is_network_uri(path)) return tl::unexpected(AppError::other(std::string(kNetworkTrackRefused)));
    return {};
}

}  // namespace larkspin::netlib
