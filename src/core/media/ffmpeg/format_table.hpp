#pragma once
// Names, demuxers and probe descriptors of the framework's own container formats.
#include <cstdint>
#include <string>
#include <vector>

namespace larkspin::media::ffmpeg {

struct FormatDesc {
    std::uint32_t id;
    const char* short_name;
    const char* long_name;
    const char* demuxer;  // FFmpeg's input format
    std::vector<std::string> extensions;
    std::vector<std::string> mime_types;
};

// The nine format readers in their registration order.
const std::vector<FormatDesc>& format_table();
// The entry of a format id; nullptr for an id that is not the framework's.
const FormatDesc* find_format(std::uint32_t id);

}  // namespace larkspin::media::ffmpeg
