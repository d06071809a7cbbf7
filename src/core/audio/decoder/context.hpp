#pragma once
// The decoder thread's working set, passed by reference through the command loop,
// the loads, the playback loop and the control handling. Everything in it belongs
// to the decoder thread; `shared` is the engine's block, shared with other threads
// through its own atomics and locks.
#include <chrono>
#include <optional>

#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/host.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"

namespace larkspin::decoder {

inline constexpr std::string_view kLogTarget = "larkspin::audio::decoder";

// The ring's capacity in samples and the most that the decoder keeps queued per channel.
inline constexpr std::size_t kRingSamples = audio::kSharedRingSamples;
inline constexpr std::size_t kQueuedFramesCap = 48000;

struct DecoderContext {
    audio::CommandReceiver& commands;
    audio::RingProducer& producer;
    audio::PlaybackState& shared;
    const DecoderHost& host;
    const audio::AnalyticsSender& analytics;
    // A command a playback loop handed back for the command loop to run next.
    std::optional<audio::AudioCmd>& pending;
};

// Samples queued in the ring and free slots; an empty producer (no output) has
// nothing queued and no room.
std::size_t ring_queued(const audio::RingProducer& producer) noexcept;
std::size_t ring_free(const audio::RingProducer& producer) noexcept;

// Slots kept free so that at most max(channels, 1) x 48000 samples are queued.
std::size_t ring_reserve(std::size_t capacity, std::size_t channels) noexcept;

// Sleeps until the ring holds at most `level` samples, a command is queued (or
// the channel closed), or `timeout` passes; returns at once when one of them
// holds already. A ring whose output is gone waits for a command. The output's callback and the command channel
// ring the one doorbell it sleeps on; the time-out is only a guard for checks
// that have no event (a stalled output).
void wait_for_ring(DecoderContext& ctx, std::size_t level, std::chrono::nanoseconds timeout);

}  // namespace larkspin::decoder
