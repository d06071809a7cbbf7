#pragma once
// Which entries of a station playlist file become stations.
#include <optional>
#include <string>
#include <vector>

namespace larkspin::library::station_playlist {

struct StationEntry {
    std::string address;
    std::optional<std::string> title;
    bool operator==(const StationEntry&) const = default;
};

// Titles longer than this many characters are cut.
inline constexpr std::size_t kStationTitleMaxChars = 200;

// The entries whose address is an http(s) address, in order, with the address
// trimmed of white space and the title cut to its first 200 characters.
std::vector<StationEntry> keep_stream_entries(std::vector<StationEntry> entries);

}  // namespace larkspin::library::station_playlist
