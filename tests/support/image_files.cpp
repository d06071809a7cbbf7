/*
 * Makes and inspects pictures for tests by running ffmpeg through the shell, and reads a JPEG's
 * size straight from its bytes without decoding it. Failures come back as false or an empty
 * vector.
 */
#include "support/image_files.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace larkspin::test {

namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

bool draw_image(const std::filesystem::path& file, const std::string& source) {
    // The quotes keep the shell from acting on the characters of a filter graph, and the empty
    // stdin keeps ffmpeg from reading the test's own input.
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i '" + source + "' -frames:v 1 " +
                                quoted(file) + " </dev/null";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(file);
}

bool read_jpeg_header(const std::vector<std::uint8_t>& jpeg, JpegHeader& out) {
    std::size_t at = 2;  // after SOI
    // The furthest byte read below is at + 9, so this one bound covers every access in the loop.
    while (at + 9 < jpeg.size()) {
        if (jpeg[at] != 0xFF) return false;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height comes before width, each high byte first: 01 40 is 320. The byte at + 4, the
            // sample precision, is skipped.
            out.height = (jpeg[at + 5] << 8) | jpeg[at + 6];
            out.width = (jpeg[at + 7] << 8) | jpeg[at + 8];
            out.components = jpeg[at + 9];
            return true;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // leads to 20.
        at += 2 + length;
    }
    return false;
}

std::vector<std::uint8_t> decode_rgb(const std::filesystem::path& file) {
    // Written beside the picture, "a.png" giving "a.png.rgb", so that folder must be writable.
    const std::filesystem::path raw = file.string() + ".rgb";
    const std::string command = "ffmpeg -loglevel error -y -i " + quoted(file) +
                                " -f rawvideo -pix_fmt rgb24 " + quoted(raw) + " </dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    // Three bytes a pixel with no header, so 320 x 240 gives 230400 bytes.
    std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    return pixels;
}

}  // namespace larkspin::test
