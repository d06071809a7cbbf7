#pragma once
// What the decoder thread needs of the rest of the program, handed in as plain
// callbacks so that the decoder stays inside the core library: the event emitter,
// the output switch for a stream, the now-playing record, the URL sources, the
// network-library checks and the desktop integrations. Every callback may be
// empty; an empty one means the service does not exist in this run (no engine, no
// companion server, no network library) and the decoder takes the Part of the load
// that needs it as absent.
//
// Built once before the decoder thread starts and read only by that thread; the
// callbacks themselves are called on the decoder thread and must not block for long.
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

// A streamed episode's bytes: the reader and the media type its answer gave.
struct EpisodeBytes {
    std::unique_ptr<media::ReadSeek> reader;
    std::optional<std::string> content_type;
};

struct DecoderHost {
    // Emits one interface event; failures are the callee's to drop.
    std::function<void(std::string_view name, std::string payload_json)> emit;
    // The output switch for a stream (runs on the decoder thread); empty when no
    // engine is managed. May overwrite the request in place.
    std::function<tl::expected<SwitchOutcome, std::string>(std::optional<StreamFormat>& request)> switch_for_stream;
    // Whether the open output runs exclusive.
    std::function<bool()> exclusive_engaged;
    // The process-wide offline switch.
    std::function<bool()> offline;
    // The now-playing record of streams, server tracks and outside files.
    std::function<void(const audio::RadioMetadata&)> publish_radio;
    std::function<void()> clear_radio;
    // The companion server's play-queue entry; none while no such queue is installed.
    std::function<std::optional<RemoteQueueEntry>()> remote_queue_entry;
    // A plain HTTP(S) byte source for a URL (files over HTTP, server streams).
    std::function<tl::expected<UrlSource, std::string>(const UrlRequest&)> open_http;
    // Opens a podcast episode that plays from the network (its enclosure, or the
    // companion server's stream); blocks until it is open. The error is the text
    // the user is shown ("podcast: offline", "network read released").
    std::function<tl::expected<EpisodeBytes, std::string>(const audio::EpisodeLoad& load)> open_episode;
    // A live radio stream; empty when live streams are not available, in which case
    // the plain HTTP source plays it.
    std::function<tl::expected<UrlSource, std::string>(const UrlRequest&)> open_live;
    // The network-media generation, raised whenever network reads are released.
    std::function<std::uint64_t()> network_generation;
    // What the user is told of a failed open of `path` (a network source that
    // cannot be reached gets its own words and kind); empty: the error text, a
    // failed track.
    std::function<OpenFailure(const std::string& path, const std::string& error)> explain_open_failure;
    // Keep-awake, media controls and presence: the state and the position in ms.
    std::function<void(audio::PlayerState state, std::uint64_t position_ms, std::uint64_t samples)> playback_changed;
    // Test-only fault injection: called before each command is handled ("command")
    // and at each step of the playback loop ("block"); whatever it throws is a fault.
    std::function<void(std::string_view where)> fault_hook;
};

// Calls `host.emit` when set; an exception from it is logged and goes no further
// (an event that cannot be sent never stops playback).
void emit_event(const DecoderHost& host, std::string_view name, std::string payload_json) noexcept;

}  // namespace larkspin::decoder
