#pragma once
// Track tags from the ID3v2 tag that DSF files carry at their end and DSDIFF
// files in an "ID3 " chunk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/media/read_seek.hpp"

namespace larkspin::dsd {

// The tag values of a DSD file. The DSDIFF comment and edited-master readers
// fill title and artist as well.
struct DsdTags {
    std::optional<std::int32_t> year;
    std::optional<std::uint32_t> track_number;
    std::optional<std::uint32_t> disc_number;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> genre;
    std::optional<std::string> album_artist;
    std::optional<std::string> composer;
    std::optional<std::uint8_t> rating;  // only when non-zero

    bool operator==(const DsdTags&) const = default;
};

namespace metadata {

// Reads the tag at the source's position through the chapter-guarded reader.
// Never fails: an unreadable or refused tag gives empty tags and one warning.
DsdTags read_tags(media::ReadSeek& source);

// "TYER": leading "0" characters removed, then a signed 32-bit decimal number.
std::optional<std::int32_t> parse_year(std::string_view text);
// "TRCK" / "TPOS": the unsigned number before the first "/" or NUL.
std::optional<std::uint32_t> parse_index(std::string_view text);

}  // namespace metadata
}  // namespace larkspin::dsd
