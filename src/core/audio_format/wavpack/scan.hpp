#pragma once
// The two questions the library scan asks of a ".wv" file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace larkspin::audio_format::wavpack {

// Nothing when the file can be played; otherwise why not: a refusal's own text
// ("wavpack: hybrid (lossy) streams are not supported", for one) or
// "not a WavPack stream". Does not look at the file's end.
std::optional<std::string> open_reader(const std::filesystem::path& path);

// The real duration in milliseconds of a file that holds fewer frames than its
// header declares (or declares none); nothing for a whole file or any failure.
std::optional<std::uint64_t> held_duration_ms(const std::filesystem::path& path);

}  // namespace larkspin::audio_format::wavpack
