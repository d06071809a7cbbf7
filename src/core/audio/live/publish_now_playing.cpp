/*
 * Turns a title change into a radio metadata record and passes it to the context's publisher, with
 * the station's details filling in what the announcement lacks.
 */
#include "core/audio/live/publish_now_playing.hpp"

#include "core/logging/log.hpp"

namespace larkspin::live {

audio::RadioMetadata now_playing_metadata(const LiveContext& context, const std::optional<NowPlaying>& value) {
    audio::RadioMetadata record;
    record.track_id = context.track_id;
    record.title = value ? value->title : std::string();
    // An announcement without an artist falls back to the station's, as does no announcement at
    // all; the title has no such fallback.
    record.artist = value && value->artist ? value->artist : context.station_artist;
    record.artwork_url = context.station_artwork;
    record.station_url = context.url;
    record.station_name = context.station_name;
    record.station_artist = context.station_artist;
    record.station_artwork = context.station_artwork;
    return record;
}

void publish_now_playing(const LiveContext& context, const std::optional<NowPlaying>& value) {
    log::info(kLiveLogTarget, "radio now-playing changed",
              {{"track_id", context.track_id}, {"has_title", value.has_value()}});
    // The publisher may be unset; the change is then just logged.
    if (context.publish_radio) context.publish_radio(now_playing_metadata(context, value));
}

}  // namespace larkspin::live
