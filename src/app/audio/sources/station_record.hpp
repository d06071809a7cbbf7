#pragma once
// The now-playing record of a source without a library row (a stream, a server
// file): the load's own title, artist and cover, doubled as the station's, with
// the address it streams from. The openers add what is theirs alone.
#include <cstdint>
#include <optional>
#include <string>

#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/load_info.hpp"

namespace larkspin::audio {

RadioMetadata station_record(const LoadInfo& info, std::optional<std::string> station_url);

// A duration in ms as the record writes it, kept within the signed range.
std::int64_t record_ms(std::uint64_t ms) noexcept;

}  // namespace larkspin::audio
