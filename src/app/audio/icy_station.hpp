#pragma once
// A station connection for the radio ingest over the plain GET reader: asks for
// in-band titles, takes the title blocks out of the audio bytes and reports each
// changed title, and reads the announced bit rate.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio/live/station_source.hpp"

namespace larkspin::icy {

// The title of one metadata block: the text after "StreamTitle='" up to "';"
// (or the first NUL, or the block's end), trimmed of white space and NULs; none
// when the marker is missing or the title is empty. Invalid UTF-8 is kept as
// the replacement character.
std::optional<std::string> parse_stream_title(std::span<const std::uint8_t> block);

// The icy-br header's bit rate: the part before the first comma as an unsigned
// number (a leading '+' allowed), only within 8..1536 kbit/s.
std::optional<std::uint32_t> parse_bitrate(std::string_view header);

// Connects to `url` asking for in-band titles. Errors are the GET reader's texts.
tl::expected<std::unique_ptr<live::StationSource>, std::string> open_station(const std::string& url,
                                                                           live::TitleMarkHook on_title);

}  // namespace larkspin::icy
