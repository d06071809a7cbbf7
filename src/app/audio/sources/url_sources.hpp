#pragma once
// What a URL load reaches through the application: the offline switch, the
// companion server's play-queue entry, the plain HTTP source and the live
// stations. The URL opener holds one, so the decoder never learns of them.
// Every method runs on the decoder thread; the openers block until their source
// is open, the others answer at once.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/playback/http/cache_target.hpp"

namespace larkspin::audio {

// The current entry of the companion server's play queue.
struct ServerQueueEntry {
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> remote_track_id;
};

// An opened URL: the byte source, a format hint and, for a live stream, the
// handle that keeps its buffer alive as long as the stream.
struct UrlSource {
    std::unique_ptr<media::ReadSeek> reader;
    std::optional<std::string> format_hint;
    std::any live_handle;
    // For a live stream: told the title and artist found in the stream's own tags.
    std::function<void(std::optional<std::string> title, std::optional<std::string> artist)> on_stream_tags;
};

struct UrlRequest {
    std::string url;
    std::int64_t track_id = 0;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    // Where the body is recorded while it plays (files of the companion server).
    std::optional<http_source::CacheTarget> cache_target;
    // A station read through the plain source (no live path in this run): its
    // in-stream titles are published as the now-playing record.
    bool station = false;
};

class UrlSources {
public:
    virtual ~UrlSources() = default;
    // The process-wide offline switch.
    virtual bool offline() const = 0;
    // The companion server's play-queue entry; none while no such queue is installed.
    virtual std::optional<ServerQueueEntry> server_queue_entry() const = 0;
    // A plain HTTP(S) byte source for a URL (files over HTTP, server streams).
    virtual tl::expected<UrlSource, std::string> open_http(const UrlRequest& request) const = 0;
    // Whether live radio streams are available; without them the plain HTTP
    // source plays a station.
    virtual bool live_streams() const = 0;
    virtual tl::expected<UrlSource, std::string> open_live(const UrlRequest& request) const = 0;
};

}  // namespace larkspin::audio
