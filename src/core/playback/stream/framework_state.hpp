#pragma once
// The state of a stream decoded through the decoder framework. Only the
// stream's own files include this (it pulls in the framework's interfaces).
#include <cstdint>
#include <memory>
#include <optional>

#include "core/media/decoder.hpp"
#include "core/media/format_reader.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::playback {

// The packets one decoding step passes over (of other tracks, or undecodable)
// before it returns with nothing, and the open's look for a first packet too.
inline constexpr int kMaxSkippedPackets = 64;

struct PlaybackStream::FrameworkState {
    std::unique_ptr<media::FormatReader> reader;
    std::unique_ptr<media::Decoder> decoder;
    std::uint32_t track_id = 0;
    bool declared_end_known = false;
    std::int64_t declared_end = 0;
    std::int64_t decoded_to = 0;                  // end of the last decoded or read-on packet
    // A seek reached by reading on: packets that end at or before it are dropped.
    std::optional<std::int64_t> read_on_to;
    std::uint64_t largest_packet_duration = 0;
    bool have_packet = false;
    // What the reader answered when the open looked for the track's first
    // packet; the first decoding step takes it before reading on. A seek drops it.
    std::optional<media::Result<std::optional<media::Packet>>> looked_ahead;

    // The reader's next answer, the one looked ahead at first.
    media::Result<std::optional<media::Packet>> next_packet() {
        if (!looked_ahead) return reader->next_packet();
        auto held = std::move(*looked_ahead);
        looked_ahead.reset();
        return held;
    }
};

}  // namespace larkspin::playback
