#pragma once
// Small operations of the loading steps: fitting the output to plain PCM, and the
// public-address test for IPv4 hosts.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/decoder/host.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/media/read_seek.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::decoder {

inline constexpr std::string_view kSwitchFailedPrefix = "audio output switch failed: ";

// Asks the output for plain PCM and installs a new producer when one comes back.
// Without an engine nothing happens.
tl::expected<void, std::string> fit_output_for_pcm(const DecoderHost& host, audio::RingProducer& slot);

}  // namespace larkspin::decoder

namespace larkspin::net_guard {

// `address` holds the first octet in its lowest byte.
bool is_public_ipv4(std::uint32_t address) noexcept;

}  // namespace larkspin::net_guard
