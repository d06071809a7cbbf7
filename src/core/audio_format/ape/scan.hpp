#pragma once
// What the library scan asks of a Monkey's Audio file without playing it.
#include <cstdint>
#include <optional>
#include <string>

namespace larkspin::audio_format::ape {

// Nothing when the file can be played (or cannot be opened at all), else a
// reason text: "not a Monkey's Audio stream" for an unreadable or refused
// header, otherwise the support check's reason. Starts no decoding.
std::optional<std::string> open_reader(const std::string& path);

// The playable length in milliseconds of a file that is cut short; nothing for a
// whole file, or one that cannot be read or played.
std::optional<std::uint64_t> held_duration_ms(const std::string& path);

}  // namespace larkspin::audio_format::ape
