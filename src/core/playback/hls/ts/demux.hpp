#pragma once
// The audio elementary stream of MPEG-2 transport-stream segments: one pass over
// the 188-byte packets, finding the program map through the association table and
// the audio stream through the map, with packet headers and PES headers dropped.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/playback/hls/ts/audio_kind.hpp"

namespace larkspin::ts {

struct TsAudioStream {
    std::uint16_t pid = 0;
    TsAudioKind kind = TsAudioKind::Aac;
    bool operator==(const TsAudioStream&) const = default;
};

// What one stream's demultiplexer keeps between segments. Owned by whoever feeds
// the segments (one thread); a new state has seen nothing yet.
struct TsDemuxState {
    std::vector<std::uint8_t> carry;  // an incomplete packet left by the last call
    std::optional<std::uint16_t> pmt_pid;
    std::optional<TsAudioStream> audio;  // absent until a map lists an audio stream
};

// Whether `bytes` start like a transport stream: a sync byte first and, when there
// is a second packet, a sync byte 188 bytes on.
bool is_transport_stream(std::span<const std::uint8_t> bytes) noexcept;

// Appends the audio payload found in `data` to `out` and updates `state`; a packet
// split across calls is completed from the carry. Never fails: damaged packets are
// skipped and lost sync is regained at the next two sync bytes 188 apart.
void extract_audio(TsDemuxState& state, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace larkspin::ts
