/*
 * Checks two functions that judge media by their bytes: audio_mime_for_extension, which names an
 * audio format from its leading bytes, and image_dimensions, which accepts an image only when its
 * format is known and neither side exceeds 8192. Most tests walk a table of named inputs and
 * expected answers, and the name is printed on failure. Real images come from ffmpeg, are loaded
 * once into a map shared by the ImageDimensions tests, and are cut or altered there as copies.
 * JPEG layouts are put together by hand.
 */
#include "core/media/sniff.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/png_fixture.hpp"
#include "support/program.hpp"

namespace larkspin {
namespace {

using Mime = std::optional<std::pair<std::string_view, std::string_view>>;

// The span borrows the string's memory, so the string must outlive its use. A temporary passed
// within a single call lasts long enough.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Taking ints allows values such as 0xFF without a narrowing error, and zero bytes are kept, where
// a plain C string would end at them.
std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

const Mime kMp3 = std::pair{"mp3", "audio/mpeg"};
const Mime kM4a = std::pair{"m4a", "audio/mp4"};
const Mime kOgg = std::pair{"ogg", "audio/ogg"};
const Mime kFlac = std::pair{"flac", "audio/flac"};
const Mime kWav = std::pair{"wav", "audio/wav"};
const Mime kAac = std::pair{"aac", "audio/aac"};

TEST(AudioMimeForExtension, AnswersByTheLeadingBytes) {
    struct Case {
        const char* name;
        std::string head;
        Mime expected;
    };
    // A little-endian 2084, far more than the heads below hold, so the answer must not depend on
    // the size matching the data.
    const std::string riff_size = raw({0x24, 0x08, 0x00, 0x00});
    // For frame headers the second byte decides: 0xFB is 1111 1011, with version bits 11 (MPEG-1)
    // and layer bits 01 (III), while 0xF1 has layer bits 00, which marks ADTS. 0xEB has the
    // reserved version bits 01. In the third byte, 0xF0 holds bit-rate index 15 and 0x9C, 1001
    // 1100, sample-rate index 3, neither of which is valid. An MP4 head is accepted at 12 bytes
    // and refused at 11.
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"one byte", raw({0xFF}), std::nullopt},
        {"ID3 alone", "ID3", kMp3},
        {"ID3 and more", "ID3\x04\x00\x00\x00\x00\x00\x00 and the rest of the tag", kMp3},
        {"two bytes of ID3", "ID", std::nullopt},
        {"MPEG-1 layer III frame", raw({0xFF, 0xFB, 0x90}), kMp3},
        {"MPEG-2 layer II frame", raw({0xFF, 0xF5, 0x88, 0x00}), kMp3},
        {"ADTS header", raw({0xFF, 0xF1, 0x50}), kAac},
        {"ADTS header, two bytes", raw({0xFF, 0xF9}), kAac},
        {"UTF-16 byte-order mark", raw({0xFF, 0xFE, 0x00}), std::nullopt},
        {"reserved MPEG version", raw({0xFF, 0xEB, 0x90}), std::nullopt},
        {"bit-rate index 15", raw({0xFF, 0xFB, 0xF0}), std::nullopt},
        {"sample-rate index 3", raw({0xFF, 0xFB, 0x9C}), std::nullopt},
        {"MP4 head", raw({0, 0, 0, 0x20}) + "ftypM4A ", kM4a},
        {"MP4 head, 11 bytes", raw({0, 0, 0, 0x20}) + "ftypM4A", std::nullopt},
        {"Ogg page, 12 bytes", "OggS" + raw({0, 2, 0, 0, 0, 0, 0, 0}), kOgg},
        {"Ogg, 4 bytes", "OggS", kOgg},
        {"Ogg, 3 bytes", "Ogg", std::nullopt},
        {"FLAC, 4 bytes", "fLaC", kFlac},
        {"FLAC stream head", "fLaC" + raw({0, 0, 0, 0x22, 0x10, 0, 0x10, 0}), kFlac},
        {"WAV", "RIFF" + riff_size + "WAVEfmt ", kWav},
        {"RIFF of another form", "RIFF" + riff_size + "AVI LIST", std::nullopt},
        {"RIFF of WebP", "RIFF" + riff_size + "WEBPVP8 ", std::nullopt},
        {"RIFF, 8 bytes", "RIFF" + riff_size, std::nullopt},
        {"text", "<?xml version=\"1.0\"?>", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::audio_mime_for_extension(bytes_of(c.head)), c.expected) << c.name;
    }
}

// Real image files written by ffmpeg once per build (support/fixture_cache.hpp).
// The colour source only makes even sizes, so odd ones are cropped from the next
// even size.
class ImageDimensions : public ::testing::Test {
protected:
    // Runs once before the tests of this suite. If making the images fails, the assertion returns
    // early and the map stays empty, so file() would throw for every name.
    static void SetUpTestSuite() {
        files_ = new std::map<std::string, std::string>();
        struct Make {
            std::string name;
            std::string size;
            std::string filter;  // after the colour source, e.g. a pixel format
            std::vector<std::string> options;
        };
        const std::vector<Make> makes = {
            {"8192x8192.png", "8192x8192", "format=gray", {}},  // grey keeps the encoding quick
            {"8193x10.png", "8194x10", "format=rgb24,crop=8193:10:0:0", {}},
            {"10x8193.png", "10x8194", "format=rgb24,crop=10:8193:0:0", {}},
            {"64x48.jpg", "64x48", "", {}},
            {"8192x2.jpg", "8192x2", "", {}},
            {"8193x2.jpg", "8194x2", "format=rgb24,crop=8193:2:0:0", {}},
            {"64x48.gif", "64x48", "", {}},
            {"8192x2.gif", "8192x2", "", {}},
            {"2x8193.gif", "2x8194", "format=rgb24,crop=2:8193:0:0", {}},
            {"lossy.webp", "64x48", "", {"-c:v", "libwebp", "-lossless", "0"}},
            {"lossless.webp", "64x48", "", {"-c:v", "libwebp", "-lossless", "1"}},
            {"alpha.webp", "64x48", "format=yuva420p", {"-c:v", "libwebp", "-lossless", "0"}},
            {"8193x2.webp", "8194x2", "format=rgb24,crop=8193:2:0:0", {"-c:v", "libwebp", "-lossless", "1"}},
            {"8192x2.webp", "8192x2", "", {"-c:v", "libwebp", "-lossless", "0"}},
            {"16x16.bmp", "16x16", "", {}},
            {"16x16.tiff", "16x16", "", {}},
        };
        std::vector<std::vector<std::string>> commands;
        for (const auto& m : makes) {
            std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "color=c=red@0.5:s=" + m.size + (m.filter.empty() ? "" : "," + m.filter),
                                             "-frames:v", "1"};
            // ffmpeg applies options to the next file named, so the encoder options must stand
            // after the input and before the output name.
            argv.insert(argv.end(), m.options.begin(), m.options.end());
            argv.push_back(m.name);
            commands.push_back(std::move(argv));
        }
        auto made = test::cached_fixture("image-dimensions", test::recipe_text(commands), [&](const auto& folder) {
            for (const auto& argv : commands) {
                if (!test::run_tool(argv, folder)) return false;
            }
            return true;
        });
        ASSERT_TRUE(made) << made.error();
        for (const auto& m : makes) (*files_)[m.name] = test::read_text(*made / m.name);
    }
    static void TearDownTestSuite() { delete files_; }
    static const std::string& file(const std::string& name) { return files_->at(name); }

    static inline std::map<std::string, std::string>* files_ = nullptr;
};

TEST_F(ImageDimensions, ReadsTheSizeOfRealFilesAndRefusesOtherFormats) {
    // The fixtures must really be what their names say for the cases to mean anything.
    test::PngHeader odd;
    ASSERT_TRUE(test::read_png_header(file("8193x10.png"), odd));
    ASSERT_EQ(odd.width, 8193u);
    // The name of the first chunk follows RIFF, the size and WEBP, 4 bytes each. The three names
    // are the lossy, lossless and extended layouts, which store their size differently.
    ASSERT_EQ(file("lossy.webp").substr(12, 4), "VP8 ");
    ASSERT_EQ(file("lossless.webp").substr(12, 4), "VP8L");
    ASSERT_EQ(file("alpha.webp").substr(12, 4), "VP8X");
    const std::pair<const char*, bool> cases[] = {
        {"8192x8192.png", true}, {"8193x10.png", false},  {"10x8193.png", false},  {"64x48.jpg", true},
        {"8192x2.jpg", true},    {"8193x2.jpg", false},   {"64x48.gif", true},     {"8192x2.gif", true},
        {"2x8193.gif", false},   {"lossy.webp", true},    {"lossless.webp", true}, {"alpha.webp", true},
        {"8192x2.webp", true},   {"8193x2.webp", false},  {"16x16.bmp", false},    {"16x16.tiff", false},
    };
    for (const auto& [name, usable] : cases) {
        EXPECT_EQ(media::image_dimensions(bytes_of(file(name))), usable) << name;
    }
}

TEST_F(ImageDimensions, RefusesDamagedOrCutHeaders) {
    std::string bad_crc = file("8192x8192.png");
    // The checksum starts at 8 (signature) + 4 (length) + 4 (type) + 13 (data) = 29.
    bad_crc[29] = static_cast<char>(bad_crc[29] ^ 0x01);  // first byte of the IHDR checksum
    std::string zero_width_gif = file("64x48.gif");
    // The width is the two bytes after the six-byte GIF signature.
    zero_width_gif[6] = zero_width_gif[7] = 0;
    const std::string jpeg = file("64x48.jpg");
    const std::string webp = file("lossy.webp");
    // Several cuts fall close to the size fields. The PNG keeps width and height at 24 bytes but
    // loses its checksum, and the GIF keeps both sizes at 10 but not the whole descriptor. The
    // WebP ends at 24, before its width at 26. The JPEG case needs a baseline header in the file,
    // as otherwise nothing would be cut off.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"PNG signature only", file("8193x10.png").substr(0, 8)},
        {"PNG cut inside IHDR", file("8192x8192.png").substr(0, 24)},
        {"PNG with a wrong IHDR checksum", bad_crc},
        {"GIF of zero width", zero_width_gif},
        {"GIF cut inside the screen descriptor", file("64x48.gif").substr(0, 10)},
        {"JPEG cut before its frame header", jpeg.substr(0, jpeg.find("\xFF\xC0"))},
        {"JPEG start and end only", raw({0xFF, 0xD8, 0xFF, 0xD9})},
        {"WebP cut inside the frame header", webp.substr(0, 24)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(media::image_dimensions(bytes_of(bytes))) << name;
    }
}

// Marker layouts ffmpeg does not write: fill bytes, a progressive frame header,
// scan data before any frame header.
TEST(ImageDimensionsJpeg, WalksTheMarkersToTheFrameHeader) {
    const std::string soi = raw({0xFF, 0xD8});
    const std::string app0 = raw({0xFF, 0xE0, 0x00, 0x06}) + "JFIF";
    // The height comes before the width, both big-endian: a width of 300 is 0x01 0x2C. The length
    // 0x0B counts itself: 2 + 1 + 2 + 2 + 1 + 3 = 11.
    auto frame = [](int marker, int width, int height) {
        return raw({0xFF, marker, 0x00, 0x0B, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01, 0x01,
                    0x11, 0x00});
    };
    const std::string sos = raw({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // Matched with inputs by index, so both lists must keep the same order and length.
    const std::pair<const char*, bool> expectation[] = {{"progressive", true}, {"fill bytes", true},
                                                        {"8192 square", true}, {"8193 high", false},
                                                        {"scan first", false}, {"zero height", false},
                                                        {"DHT is no frame", false}};
    // In the second input three 0xFF bytes precede APP0 without its own 0xFF, so two are fill and
    // the third belongs to the marker. 0xC4 lies among the frame header codes but is a Huffman
    // table, so the same bytes are refused.
    const std::string inputs[] = {
        soi + app0 + frame(0xC2, 300, 200) + sos,
        soi + raw({0xFF, 0xFF, 0xFF}) + app0.substr(1) + frame(0xC0, 10, 10),
        soi + frame(0xC1, 8192, 8192),
        soi + frame(0xC0, 10, 8193),
        soi + app0 + sos + frame(0xC0, 10, 10),
        soi + frame(0xC0, 10, 0),
        soi + frame(0xC4, 10, 10),
    };
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        EXPECT_EQ(media::image_dimensions(bytes_of(inputs[i])), expectation[i].second) << expectation[i].first;
    }
}

// Each side is held to the limit by itself: 1 by 8193 is refused although it has few pixels.
TEST(ImageDimensionsPng, HeaderOnlyFilesAtTheLimit) {
    EXPECT_TRUE(media::image_dimensions(bytes_of(test::png_header_only(8192, 1))));
    EXPECT_FALSE(media::image_dimensions(bytes_of(test::png_header_only(1, 8193))));
    EXPECT_TRUE(media::image_dimensions(bytes_of(test::tiny_gif())));
}

}  // namespace
}  // namespace larkspin
