#pragma once
// What a playlist conversion shows before it runs and answers when it ran.
// Every key is always written, in this order; absent values as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::remote_library::playlists {

// One entry of the source playlist and whether its link carries it over:
// "confirmed", "stale", "unlinked_or_ambiguous" or "duplicate".
struct ConversionItem {
    std::int64_t position = 0;
    std::string title;
    std::optional<std::int64_t> local_track_id;
    std::optional<std::string> remote_track_id;
    std::string status;
};

struct PlaylistConversionPlan {
    std::string direction;
    std::string source_id;  // as given, a local id keeps its sign
    std::string source_name;
    std::uint64_t total_tracks = 0;
    std::uint64_t convertible_tracks = 0;
    std::uint64_t blocked_tracks = 0;
    bool can_convert = false;
    std::vector<ConversionItem> items;  // by position
};

struct PlaylistConversionResult {
    std::string direction;
    std::string destination_id;
    std::uint64_t converted_tracks = 0;
};

constexpr auto describe(wire::Tag<ConversionItem>) {
    using T = ConversionItem;
    return wire::record<T>("ConversionItem", wire::field("position", &T::position), wire::field("title", &T::title),
                           wire::field("local_track_id", &T::local_track_id),
                           wire::field("remote_track_id", &T::remote_track_id), wire::field("status", &T::status));
}

constexpr auto describe(wire::Tag<PlaylistConversionPlan>) {
    using T = PlaylistConversionPlan;
    return wire::record<T>("PlaylistConversionPlan", wire::field("direction", &T::direction),
                           wire::field("source_id", &T::source_id), wire::field("source_name", &T::source_name),
                           wire::field("total_tracks", &T::total_tracks),
                           wire::field("convertible_tracks", &T::convertible_tracks),
                           wire::field("blocked_tracks", &T::blocked_tracks),
                           wire::field("can_convert", &T::can_convert), wire::field("items", &T::items));
}

constexpr auto describe(wire::Tag<PlaylistConversionResult>) {
    using T = PlaylistConversionResult;
    return wire::record<T>("PlaylistConversionResult", wire::field("direction", &T::direction),
                           wire::field("destination_id", &T::destination_id),
                           wire::field("converted_tracks", &T::converted_tracks));
}

}  // namespace larkspin::remote_library::playlists
