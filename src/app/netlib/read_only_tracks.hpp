#pragma once
// Files on network shares are only read: every change to a track's file (tags,
// cover, replacement) asks here first and answers the refusal as its own result.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::netlib {

inline constexpr std::string_view kNetworkTrackRefused = "this track is on a network share, which Larkspin only reads";

// Fails with kNetworkTrackRefused for a network-library location; succeeds for
// any other path.
tl::expected<void, AppError> refuse_network_track(std::string_view path);

}  // namespace larkspin::netlib
