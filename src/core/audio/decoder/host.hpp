#pragma once
// What the decoder thread needs of the rest of the program, as three small
// listener interfaces so that the decoder stays inside the core library: what it
// reports upward (events, the desktop's playback state, the now-playing record),
// the output it feeds, and the sources it opens through the application. Each is
// optional: an absent one means the service does not exist in this run (no
// engine, no companion server, no network library) and the decoder takes the
// part of the load that needs it as absent.
//
// Built once before the decoder thread starts and shared read-only; the methods
// are called on the decoder thread and must not block for long (the source
// openers block until their source is open).
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio/engine/command.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/output/stream_format.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"
#include "core/media/read_seek.hpp"
#include "core/playback/http/http_source.hpp"

namespace larkspin::decoder {

// What a stream asks of the output, and the switch's answer (a new ring producer
// when the output was reopened).
using StreamFormat = output::StreamFormat;
using SwitchOutcome = output::SwitchOutcome;

// What the user is told of a failed open: the text, and whether it is a network
// source that cannot be reached (reported as "network-source-lost").
struct OpenFailure {
    std::string message;
    bool source_unreachable = false;
};

// The current entry of the companion server's play queue.
struct RemoteQueueEntry {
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

// What the decoder reports upward.
class DecoderEvents {
public:
    virtual ~DecoderEvents() = default;
    // One interface event; failures are the callee's to drop.
    virtual void emit(std::string_view name, std::string payload_json) const = 0;
    // Keep-awake, media controls and presence: the state and the position in ms.
    // Loading is never reported here.
    virtual void playback_changed(audio::PlayerState state, std::uint64_t position_ms,
                                  std::uint64_t samples) const = 0;
    // The now-playing record of streams, server tracks and outside files.
    virtual void publish_now_playing(const audio::RadioMetadata& record) const = 0;
    virtual void clear_now_playing() const = 0;
};

// The output the decoder feeds.
class OutputControl {
public:
    virtual ~OutputControl() = default;
    // The output switch for a stream; may overwrite the request in place.
    virtual tl::expected<SwitchOutcome, std::string> switch_for_stream(std::optional<StreamFormat>& request) const = 0;
    // Whether the open output runs exclusive.
    virtual bool exclusive_engaged() const = 0;
};

// The sources the decoder opens through the application, and what it needs to
// know of them.
class SourceServices {
public:
    virtual ~SourceServices() = default;
    // The process-wide offline switch.
    virtual bool offline() const = 0;
    // The companion server's play-queue entry; none while no such queue is installed.
    virtual std::optional<RemoteQueueEntry> remote_queue_entry() const = 0;
    // A plain HTTP(S) byte source for a URL (files over HTTP, server streams).
    virtual tl::expected<UrlSource, std::string> open_http(const UrlRequest& request) const = 0;
    // Whether live radio streams are available; without them the plain HTTP
    // source plays a station.
    virtual bool live_streams() const = 0;
    virtual tl::expected<UrlSource, std::string> open_live(const UrlRequest& request) const = 0;
    // The network-media generation, raised whenever network reads are released.
    virtual std::uint64_t network_generation() const = 0;
    // What the user is told of a failed open of `path` (a network source that
    // cannot be reached gets its own words and kind).
    virtual OpenFailure explain_open_failure(const std::string& path, const std::string& error) const = 0;
};

struct DecoderHost {
    std::shared_ptr<const DecoderEvents> events;
    // None when no engine is managed: the ring stays as it is, never exclusive.
    std::shared_ptr<const OutputControl> output;
    // None: no URL source, never offline, a failed open
    // reported as its error text.
    std::shared_ptr<const SourceServices> sources;
    // Test-only fault injection: called before each command is handled ("command")
    // and at each step of the playback loop ("block"); whatever it throws is a fault.
    std::function<void(std::string_view where)> fault_hook;
};

// Hands the event to `host.events` when there is one; an exception from it is
// logged and goes no further (an event that cannot be sent never stops playback).
void emit_event(const DecoderHost& host, std::string_view name, std::string payload_json) noexcept;

}  // namespace larkspin::decoder
