#pragma once
// What the decoder thread needs of the rest of the program, as two small listener
// interfaces so that the decoder stays inside the core library: what it reports
// upward (events, the desktop's playback state, the now-playing record) and the
// output it feeds. Each is optional: an absent one means the service does not
// exist in this run (no interface, no engine). The sources are no part of it:
// each load carries its own opener (core/audio/source_opener.hpp).
//
// Built once before the decoder thread starts and shared read-only; the methods
// are called on the decoder thread and must not block for long.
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

namespace larkspin::decoder {

// What a stream asks of the output, and the switch's answer (a new ring producer
// when the output was reopened).
using StreamFormat = output::StreamFormat;
using SwitchOutcome = output::SwitchOutcome;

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

struct DecoderHost {
    std::shared_ptr<const DecoderEvents> events;
    // None when no engine is managed: the ring stays as it is, never exclusive.
    std::shared_ptr<const OutputControl> output;
    // Test-only fault injection: called before each command is handled ("command")
    // and at each step of the playback loop ("block"); whatever it throws is a fault.
    std::function<void(std::string_view where)> fault_hook;
};

// Hands the event to `host.events` when there is one; an exception from it is
// dropped without a word (an event that cannot be sent never stops playback).
void emit_event(const DecoderHost& host, std::string_view name, std::string payload_json) noexcept;

}  // namespace larkspin::decoder
