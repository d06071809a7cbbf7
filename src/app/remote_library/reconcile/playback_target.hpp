#pragma once
// The library file that may stand in for a server track: only a confirmed link
// that prefers the local copy, to an available track whose file is there now.
// Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::remote_library::links {

// Read by column name: a value of another type fails the look-up.
struct LocalPlaybackTarget {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t duration_ms = 0;
};
constexpr auto describe(wire::Tag<LocalPlaybackTarget>) {
    using T = LocalPlaybackTarget;
    return wire::record<T>("LocalPlaybackTarget", wire::field("id", &T::id), wire::field("file_path", &T::file_path),
                           wire::field("duration_ms", &T::duration_ms));
}

// None when no such link exists or its file is not a regular file at this
// moment; the database error when the row cannot be read.
tl::expected<std::optional<LocalPlaybackTarget>, AppError> local_playback_target(db::Pool& pool,
                                                                                 std::string_view remote_id);

}  // namespace larkspin::remote_library::links
