/*
 * Builds the part of the now-playing record that streams and server files share, leaving duration,
 * cover key and remote flag to the calling opener.
 */
#include "app/audio/sources/station_record.hpp"

#include <algorithm>
#include <limits>

namespace larkspin::audio {

RadioMetadata station_record(const LoadInfo& info, std::optional<std::string> station_url) {
    RadioMetadata record;
    record.track_id = info.track_id;
    record.title = info.title;
    record.artist = info.artist;
    record.artwork_url = info.artwork_url;
    record.station_url = std::move(station_url);
    record.station_name = info.title;
    record.station_artist = info.artist;
    record.station_artwork = info.artwork_url;
    return record;
}

std::int64_t record_ms(std::uint64_t ms) noexcept {
    // Without the cap, 2^63 ms would come out negative; it becomes 2^63 - 1.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace larkspin::audio
