#pragma once
// The position-or-range argument of MPD commands ("delete", "move",
// "playlistinfo"): "5", "3:7" or the open-ended "3:".
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::mpd {

struct MpdRange {
    enum class Kind : std::uint8_t {
        Single,  // a position alone: `start`
        Range,   // `start` to `end`, as the command reads them (never compared here)
        From,    // `start` to the end of the list
    };
    Kind kind = Kind::Single;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // 0 unless kind is Range

    static MpdRange single(std::uint32_t position) { return {Kind::Single, position, 0}; }
    static MpdRange range(std::uint32_t first, std::uint32_t last) { return {Kind::Range, first, last}; }
    static MpdRange from(std::uint32_t first) { return {Kind::From, first, 0}; }

    bool operator==(const MpdRange&) const = default;
};

// Each number is an unsigned 32-bit decimal: an optional leading "+", then one or
// more ASCII digits and nothing else. None for anything else (a "-", an empty
// part, an overflow, a second ":", nothing before the ":"); the command turns that
// into its argument error. Pure.
std::optional<MpdRange> parse_range(std::string_view argument);

}  // namespace larkspin::mpd
