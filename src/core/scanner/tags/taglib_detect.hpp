#pragma once
// Which reader a file needs: told by its first bytes (after a leading ID3v2 tag),
// and by its name's extension only when the bytes do not tell.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::tags {

enum class Container : std::uint8_t {
    Mpeg,
    Aac,
    Flac,
    OggFlac,
    Vorbis,
    Opus,
    Speex,
    Mp4,
    Wav,
    Aiff,
    Ape,
    WavPack,
    Musepack,
    Dsf,
    Dff,
};

// The container the first bytes show; none when they show none we read. Reads
// from offset 0 and leaves the position anywhere. I/O errors are returned.
media::Result<std::optional<Container>> container_from_content(media::ReadSeek& source);

// The container a file name's extension stands for, compared without regard to
// ASCII case; none for an unknown or missing extension.
std::optional<Container> container_from_name(std::string_view name);

}  // namespace larkspin::scanner::tags
