#pragma once
// A lyrics file read from disk, one the user picked or keeps beside an audio
// file: only a regular file of at most kLyricsFileMaxBytes, refused by its
// length before a byte of it is read, whose bytes decode as text
// (text_encoding::decode_text). A picture or an audio file picked by mistake is
// refused, not stored as lyrics. Blocking file I/O.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::lyrics {

// 1 MiB: a song's lyrics with a time stamp on every word take a few tens of
// kibibytes, and an hour of line-timed lyrics little more than a hundred.
inline constexpr std::uint64_t kLyricsFileMaxBytes = 1'048'576;

struct LyricsFileError {
    enum class Kind : std::uint8_t { Io, TooLarge, NotText };
    Kind kind = Kind::Io;
    std::string detail;                 // Io: the system's text ("Is a directory", "not a regular file")
    std::optional<std::uint64_t> size;  // TooLarge: the file's length, when it was read
};

// The file's decoded text, untrimmed.
tl::expected<std::string, LyricsFileError> read_lyrics_file(const std::filesystem::path& path);

}  // namespace larkspin::lyrics
