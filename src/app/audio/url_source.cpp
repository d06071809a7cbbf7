/*
 * Opens the HTTP source for a URL request and returns it with a format hint taken from the
 * answer's content type. When a station is being read and someone wants its titles, a listener
 * goes in with the source and turns each title change into a now-playing record.
 */
#include "app/audio/url_source.hpp"

#include "core/media/content_type.hpp"

#include "app/preferences/offline.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/playback/live/stream_title.hpp"

namespace larkspin::audio {
namespace {

// The now-playing record of a station after a title change: the station's own
// texts stay, the title and artist come from the stream.
RadioMetadata station_title_record(const UrlRequest& request, const std::optional<std::string>& announced) {
    RadioMetadata record;
    record.track_id = request.track_id;
    std::optional<std::string> artist;
    if (announced) {
        auto split = live::split_stream_title(*announced);
        record.title = std::move(split.title);
        artist = std::move(split.artist);
    } else {
        // No announced title gives an empty title, and the artist below falls back to the
        // station's own.
        record.title = std::string();
    }
    record.artist = artist ? std::move(artist) : request.artist;
    record.artwork_url = request.artwork_url;
    record.station_url = request.url;
    record.station_name = request.title;
    record.station_artist = request.artist;
    record.station_artwork = request.artwork_url;
    return record;
}

}  // namespace

tl::expected<UrlSource, std::string> open_url_source(const UrlRequest& request,
                                                     const std::function<void(const RadioMetadata&)>& publish) {
    std::optional<http_source::TitleListener> listener;
    if (request.station && publish) {
        // Request and publish are captured by copy, because the source keeps the listener and
        // calls it after this function has returned.
        listener = [request, publish](std::optional<std::string> title) {
            publish(station_title_record(request, title));
        };
    }
    http_source::SourceOptions options;
    options.offline = [] { return offline::is_offline(); };
    auto source = http_source::HttpSource::open(request.url, std::move(listener), true, request.cache_target,
                                                std::move(options));
    if (!source) return tl::unexpected(source.error());
    UrlSource out;
    // Read before the next line moves the source away.
    out.format_hint = media::extension_for_content_type((*source)->content_type());
    out.reader = std::move(*source);
    return out;
}

}  // namespace larkspin::audio
