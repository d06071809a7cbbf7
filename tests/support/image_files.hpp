#pragma once
// Real image files for artwork tests: pictures drawn by ffmpeg from a filter
// description, and the facts a test checks about a JPEG (size, colour channels,
// pixels decoded by ffmpeg).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace larkspin::test {

// Writes one frame of the lavfi source `source` ("color=c=red:s=400x200") to
// `file`; the format follows the file's extension (.jpg, .png, .webp). False
// when ffmpeg failed.
bool draw_image(const std::filesystem::path& file, const std::string& source);

// Width, height and number of colour components from a JPEG's frame header;
// false when the bytes hold no frame header.
struct JpegHeader {
    int width = 0, height = 0, components = 0;
};
bool read_jpeg_header(const std::vector<std::uint8_t>& jpeg, JpegHeader& out);

// The picture's pixels as 8-bit RGB rows, decoded by ffmpeg; empty on failure.
std::vector<std::uint8_t> decode_rgb(const std::filesystem::path& file);

}  // namespace larkspin::test
