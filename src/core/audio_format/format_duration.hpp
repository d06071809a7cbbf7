#pragma once
// The length of a file as the program's own readers of a format measure it, for
// the formats whose tag reader may report a length the file does not hold.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace larkspin::format_duration {

// By the extension, ASCII letter case ignored: "ape" asks the Monkey's Audio
// reader, "wv" the WavPack reader. None for any other extension, a path that is
// not valid UTF-8, a file the reader cannot open or parse, or a file that holds
// all it declares (the tag reader's length is the right one then). Blocking.
std::optional<std::uint64_t> own_reader_duration(const std::filesystem::path& path);

}  // namespace larkspin::format_duration
