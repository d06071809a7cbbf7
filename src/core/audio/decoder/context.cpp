#include "core/audio/decoder/context.hpp"

#include <algorithm>

#include "core/audio/decoder/host.hpp"
#include "core/audio/decoder/track.hpp"
#include "core/logging/log.hpp"

namespace larkspin::decoder {

std::size_t ring_queued(const audio::RingProducer& producer) noexcept { return producer ? producer.queued() : 0; }

std::size_t ring_free(const audio::RingProducer& producer) noexcept { return producer ? producer.free_space() : 0; }

std::size_t ring_reserve(std::size_t capacity, std::size_t channels) noexcept {
    const std::size_t cap = std::max<std::size_t>(channels, 1) * kQueuedFramesCap;
    return capacity > cap ? capacity - cap : 0;
}

void wait_for_ring(DecoderContext& ctx, std::size_t level, std::chrono::nanoseconds timeout) {
    const std::shared_ptr<audio::Doorbell> bell = ctx.producer ? ctx.producer.doorbell() : ctx.commands.doorbell();
    if (!bell) return;
    ctx.commands.ring_on_send(bell);
    // The ticket comes first: whatever happens after it rings the bell, whatever
    // happened before it is seen by the checks below.
    const std::uint32_t ticket = bell->ticket();
    if (ctx.producer) ctx.producer.wake_at(level);
    // A ring whose output is gone never drains: only a command (a new ring) helps.
    const bool ready = !ctx.commands.empty() || ctx.commands.closed() ||
                       (ctx.producer && !ctx.producer.consumer_gone() && ctx.producer.queued() <= level);
    if (!ready) bell->wait_for(ticket, timeout);
    if (ctx.producer) ctx.producer.cancel_wake();
}

void emit_event(const DecoderHost& host, std::string_view name, std::string payload_json) noexcept {
    if (!host.events) return;
    try {
        host.events->emit(name, std::move(payload_json));
    } catch (...) {
        // An event that cannot be sent is dropped silently; playback goes on.
    }
}

std::optional<audio::DecoderLoad> load_record_for(const TrackInfo& info) {
    if (!info.opener) return std::nullopt;
    audio::DecoderLoad load;
    load.info = info.load;
    load.info.duration_ms = info.duration_ms;
    load.info.start_ms = 0;
    load.opener = info.opener;
    load.duration_ms = info.duration_ms;
    load.source_type = info.source_type;
    load.source_id = info.source_id;
    load.gain = info.gain;
    load.track_id = info.track_id;
    return load;
}

}  // namespace larkspin::decoder
