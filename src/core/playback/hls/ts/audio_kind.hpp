#pragma once
// The two kinds of audio a live HLS stream can carry here, and the format hint the
// decoder is given for each.
#include <string_view>

namespace larkspin::ts {

enum class TsAudioKind : unsigned char {
    Mpeg,  // MPEG-1/2 audio
    Aac,   // ADTS AAC
};

// "mp3" or "aac": the decoder's format hint, also the name used in messages.
constexpr std::string_view format_hint(TsAudioKind kind) noexcept {
    return kind == TsAudioKind::Aac ? "aac" : "mp3";
}

}  // namespace larkspin::ts
