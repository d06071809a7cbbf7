#pragma once
// The free-form tags the scanner keeps per track (table track_tag), for the
// track lists' extra columns: which keys exist on available tracks and how often,
// and the values of a few keys. Keys compare without regard to case. Blocking.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::tag_keys {

// The most key groups listed and the most keys whose values are read.
inline constexpr std::size_t kMaxKeys = 80;

struct TagKeyCount {
    std::string key;
    std::int64_t count = 0;
    bool operator==(const TagKeyCount&) const = default;
};

constexpr auto describe(wire::Tag<TagKeyCount>) {
    return wire::record<TagKeyCount>("TagKeyCount", wire::field("key", &TagKeyCount::key),
                                     wire::field("count", &TagKeyCount::count));
}

// Track id (decimal) to the track's keys (as stored) and values.
using TrackTagValues = wire::ObjectMap<wire::ObjectMap<std::string>>;

// Most frequent first, ties by key without case; at most kMaxKeys.
tl::expected<std::vector<TagKeyCount>, AppError> list_track_tag_keys(const AppState& state);

// The requested keys without empty texts and exact repeats, the first kMaxKeys of
// them; none left answers an empty object without touching the database.
tl::expected<TrackTagValues, AppError> list_track_tag_values(const AppState& state,
                                                             const std::vector<std::string>& keys);

// The cleaning of the requested keys alone.
std::vector<std::string> cleaned_keys(const std::vector<std::string>& keys);

}  // namespace larkspin::library::tag_keys
