#pragma once
// What the radio ingest needs of the network: one open connection to a station,
// read forward only, and the way to open another for the same address. The HTTP
// client behind it strips the in-band title blocks and reports each announced
// title through the hook it was opened with.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include <tl/expected.hpp>

#include "core/media/error.hpp"
#include "core/playback/live/stream_hooks.hpp"

namespace larkspin::live {

// Where a body of known length sits in its resource: a recording served over
// HTTP (an episode, a song file) rather than a live station.
struct RecordingExtent {
    std::uint64_t start = 0;   // the resource's byte the body began at
    std::uint64_t length = 0;  // the whole resource's length
    bool ranges = false;       // the server said it serves byte ranges
};

// Used by one thread at a time: the decoder thread while it opens the stream,
// then the station's ingest thread alone.
class StationSource {
public:
    virtual ~StationSource() = default;
    // Blocks until audio bytes arrive; 0 when the station closed the stream, an
    // error with its text when the connection failed.
    virtual media::Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
    // The response's Content-Type header as sent, when there was one.
    virtual std::optional<std::string> content_type() const = 0;
    // The announced bit rate in kbit/s, only when it is plausible for audio.
    virtual std::optional<std::uint32_t> bitrate_kbps() const = 0;
    // None for a live station: no announced length, or titles inside the audio.
    virtual std::optional<RecordingExtent> recording() const { return std::nullopt; }
};

// Opens `url` (seeking not needed, no cache) with `on_title` as the listener for
// announced titles; once `stop` is requested, the connection's waits (the open's
// and every read's) end with an error instead of running to their time-out. A
// `from` other than 0 asks for the body from that byte on (a recording taken up
// where it broke); the server may answer with the whole body instead. The error
// text is the client's own.
using StationOpener = std::function<tl::expected<std::unique_ptr<StationSource>, std::string>(
    const std::string& url, TitleMarkHook on_title, std::stop_token stop, std::uint64_t from)>;

}  // namespace larkspin::live
