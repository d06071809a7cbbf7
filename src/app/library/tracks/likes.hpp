#pragma once
// Liking a track and taking the like back. Blocking: call on the blocking pool.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library {

// Inverts the track's liked state under the profile's write lock (so two toggles
// of one track see each other's result) and answers the new state; when it
// changed, "track:liked-changed" goes to every window (`app` may be null). An id
// that names no track fails on the foreign key with the database error.
tl::expected<bool, AppError> toggle_like_track(const AppState& state, const framework::AppHandle* app,
                                              std::int64_t track_id);

}  // namespace larkspin::library
