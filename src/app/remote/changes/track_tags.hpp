#pragma once
// The tags of a cached server track as the editing form reads them: whatever
// the projection holds, an edit the server has not received yet included.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote::projection {

struct RemoteTrackTags {
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> genre;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    bool operator==(const RemoteTrackTags&) const = default;
};
constexpr auto describe(wire::Tag<RemoteTrackTags>) {
    using T = RemoteTrackTags;
    return wire::record<T>("RemoteTrackTags", wire::field("title", &T::title), wire::field("artist", &T::artist),
                           wire::field("genre", &T::genre), wire::field("year", &T::year),
                           wire::field("track_number", &T::track_number),
                           wire::field("disc_number", &T::disc_number));
}

// None when the cache has no such track.
tl::expected<std::optional<RemoteTrackTags>, AppError> load_track_tags(db::SqliteConnection& executor,
                                                                       std::string_view track_id);

}  // namespace larkspin::remote::projection
