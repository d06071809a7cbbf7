#include "core/playback/hls/id3_skip.hpp"

#include "core/io/id3v2_bytes.hpp"

namespace larkspin::hls {

std::span<const std::uint8_t> skip_id3(std::span<const std::uint8_t> bytes) noexcept {
    constexpr std::size_t kHeader = 10;
    constexpr std::size_t kFooter = 10;
    constexpr std::uint8_t kFooterFlag = 0x10;
    while (bytes.size() > 9 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        const std::size_t body = tagio::syncsafe_u32(bytes.data() + 6);
        const std::size_t tag = kHeader + body + ((bytes[5] & kFooterFlag) != 0 ? kFooter : 0);
        if (bytes.size() < tag) return {};
        bytes = bytes.subspan(tag);
    }
    return bytes;
}

std::optional<ts::TsAudioKind> packed_audio_kind(std::span<const std::uint8_t> audio) noexcept {
    if (audio.size() < 2 || audio[0] != 0xFF) return std::nullopt;
    // ADTS: twelve sync bits, then layer 0; MPEG audio: eleven sync bits.
    if ((audio[1] & 0xF6) == 0xF0) return ts::TsAudioKind::Aac;
    if (audio[1] >= 0xE0) return ts::TsAudioKind::Mpeg;
    return std::nullopt;
}

}  // namespace larkspin::hls
