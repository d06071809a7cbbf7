// The cover composer on pictures drawn by ffmpeg, read back by ffmpeg, and the
// On Repeat picture against rsvg-convert's rendering of the same document.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/artwork/cover_composer.hpp"
#include "core/hash/blake3.hpp"
#include "support/audio_fixture.hpp"
#include "support/image_files.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::cover {
namespace {

using test::TempDir;

std::string command_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

struct Rgb {
    int r, g, b;
};

class CoverPixels {
public:
    explicit CoverPixels(const std::filesystem::path& jpeg) : rgb_(test::decode_rgb(jpeg)) {}
    bool whole() const { return rgb_.size() == std::size_t{kCoverSide} * kCoverSide * 3; }
    Rgb at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t{y} * kCoverSide + x) * 3;
        return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
    }

private:
    std::vector<std::uint8_t> rgb_;
};

// The channel that dominates: 'r', 'g' or 'b'; '?' when none stands out.
char dominant(const Rgb& c) {
    if (c.r > 120 && c.g < 60 && c.b < 60) return 'r';
    if (c.g > 120 && c.r < 60 && c.b < 60) return 'g';
    if (c.b > 120 && c.r < 60 && c.g < 60) return 'b';
    return '?';
}

Picture solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture p{width, height, {}};
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

TEST(CoverComposer, DarkeningShadesTheLowerFortyPercent) {
    std::vector<std::uint8_t> canvas(std::size_t{kCoverSide} * kCoverSide * 3, 255);
    darken_bottom(canvas, kCoverSide, kCoverSide);
    auto row = [&](std::uint32_t y) { return canvas[std::size_t{y} * kCoverSide * 3 + 7]; };
    EXPECT_EQ(row(0), 255);
    EXPECT_EQ(row(384), 255);
    EXPECT_EQ(row(385), 254);
    EXPECT_EQ(row(500), 226);
    EXPECT_EQ(row(639), 115);
}

TEST(CoverComposer, StripsAndGridFollowTheListOrder) {
    TempDir dir;
    const auto red = solid(300, 300, 255, 0, 0), green = solid(40, 900, 0, 255, 0), blue = solid(1, 1, 0, 0, 255);
    struct Case {
        std::vector<Picture> pictures;
        std::vector<std::pair<std::uint32_t, char>> columns;  // x at row 100, expected colour
    };
    const std::vector<Case> cases = {
        {{red}, {{5, 'r'}, {635, 'r'}}},
        {{red, blue}, {{5, 'r'}, {315, 'r'}, {325, 'b'}, {635, 'b'}}},
        // 213 + 213 + 214 pixels wide.
        {{red, green, blue}, {{5, 'r'}, {208, 'r'}, {218, 'g'}, {421, 'g'}, {431, 'b'}, {635, 'b'}}},
    };
    for (const auto& c : cases) {
        const auto hash = compose_cover(c.pictures, dir.path());
        ASSERT_TRUE(hash) << hash.error().to_string();
        const CoverPixels pixels(dir.path() / (*hash + ".jpg"));
        ASSERT_TRUE(pixels.whole());
        for (const auto& [x, colour] : c.columns) EXPECT_EQ(dominant(pixels.at(x, 100)), colour) << c.pictures.size() << " at " << x;
    }
    // Four and more: a 2 x 2 grid of the first four.
    const auto hash = compose_cover({red, green, blue, red, green}, dir.path());
    ASSERT_TRUE(hash);
    const CoverPixels grid(dir.path() / (*hash + ".jpg"));
    EXPECT_EQ(dominant(grid.at(100, 100)), 'r');
    EXPECT_EQ(dominant(grid.at(540, 100)), 'g');
    EXPECT_EQ(dominant(grid.at(100, 340)), 'b');
    EXPECT_EQ(dominant(grid.at(540, 340)), 'r');
}

TEST(CoverComposer, AWidePictureShowsItsCentreSquareDarkenedBelow) {
    TempDir dir;
    ASSERT_TRUE(test::draw_image(dir.path() / "wide.png",
                                 "color=c=0x00FF00:s=1000x500,drawbox=x=0:y=0:w=250:h=500:c=0xFF0000:t=fill,"
                                 "drawbox=x=750:y=0:w=250:h=500:c=0x0000FF:t=fill"));
    const auto picture = decode_input(dir.path() / "wide.png");
    ASSERT_TRUE(picture) << picture.error();
    const auto hash = compose_single_cover(*picture, dir.path());
    ASSERT_TRUE(hash);
    const auto file = dir.path() / (*hash + ".jpg");
    EXPECT_EQ(command_output("identify -format '%m %wx%h' '" + file.string() + "'"), "JPEG 640x640");
    // Named by the BLAKE3 hash of its bytes, as b3sum reads them.
    EXPECT_EQ(command_output("b3sum --no-names '" + file.string() + "'"), *hash + "\n");
    const CoverPixels pixels(file);
    for (const std::uint32_t x : {3u, 320u, 636u}) {
        EXPECT_EQ(dominant(pixels.at(x, 100)), 'g') << x;
        // The last row keeps about 45 % of the top's brightness.
        const double ratio = static_cast<double>(pixels.at(x, 639).g) / pixels.at(x, 100).g;
        EXPECT_NEAR(ratio, 0.4543, 0.03) << x;
    }
}

TEST(CoverComposer, MosaicKeepsTheFirstFourDistinctPathsAndSkipsWhatDoesNotDecode) {
    TempDir dir, covers;
    const auto junk = dir.path() / "junk.jpg";
    std::ofstream(junk) << "not a picture";
    std::vector<std::filesystem::path> colours;
    for (const char* colour : {"red", "green", "blue", "white"}) {
        colours.push_back(dir.path() / (std::string(colour) + ".png"));
        ASSERT_TRUE(test::draw_image(colours.back(), std::string("color=c=") + colour + ":s=64x64"));
    }
    // The first path fails and still takes its place: paths 2 to 4 make three
    // strips and the fifth is not used.
    const auto five = compose_mosaic_cover({junk, colours[0], colours[1], colours[2], colours[3]}, covers.path());
    const auto three = compose_mosaic_cover({colours[0], colours[1], colours[2]}, covers.path());
    ASSERT_TRUE(five && three);
    EXPECT_EQ(*five, *three);

    const auto same = compose_mosaic_cover({colours[2], colours[2], colours[2], colours[2]}, covers.path());
    const auto one = compose_mosaic_cover({colours[2]}, covers.path());
    ASSERT_TRUE(same && one);
    EXPECT_EQ(*same, *one);

    // The same inputs again: the same name, and the file is not written again.
    const auto file = covers.path() / (*one + ".jpg");
    const auto written_at = std::filesystem::last_write_time(file);
    std::filesystem::last_write_time(file, written_at - std::chrono::hours(1));
    ASSERT_EQ(compose_mosaic_cover({colours[2]}, covers.path()), *one);
    EXPECT_EQ(std::filesystem::last_write_time(file), written_at - std::chrono::hours(1));

    TempDir empty_covers;
    const auto none = compose_mosaic_cover({junk, dir.path() / "missing.png"}, empty_covers.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "audio error: smart cover: no decodable input images");
    EXPECT_TRUE(std::filesystem::is_empty(empty_covers.path()));
}

// The artwork cache keeps a TIFF folder cover as <hash>.tiff: a mosaic over its
// tracks shows it like any other artwork, 8- and 16-bit alike.
TEST(CoverComposer, TiffArtworkOfTheCacheTakesItsPlaceInTheMosaic) {
    TempDir dir, covers;
    const auto red = dir.path() / "0123abcd.tiff";
    const auto green = dir.path() / "4567ef01.tiff";
    const auto blue = dir.path() / "89abcdef.png";
    const auto draw_tiff = [](const std::filesystem::path& file, const char* colour, const char* pixels) {
        return std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                            ":s=64x64 -frames:v 1 -pix_fmt " + pixels + " '" + file.string() + "' </dev/null")
                               .c_str()) == 0;
    };
    ASSERT_TRUE(draw_tiff(red, "red", "rgb24"));
    ASSERT_TRUE(draw_tiff(green, "green", "rgb48le"));
    ASSERT_TRUE(test::draw_image(blue, "color=c=blue:s=64x64"));
    const auto hash = compose_mosaic_cover({red, green, blue}, covers.path());
    ASSERT_TRUE(hash) << hash.error().to_string();
    const CoverPixels pixels(covers.path() / (*hash + ".jpg"));
    EXPECT_EQ(dominant(pixels.at(100, 100)), 'r');
    EXPECT_EQ(dominant(pixels.at(320, 100)), 'g');
    EXPECT_EQ(dominant(pixels.at(540, 100)), 'b');
}

// The metadata artwork store names every picture "<hash>.jpg": a PNG artist
// picture kept that way still takes its strip.
TEST(CoverComposer, APngStoredUnderAJpgNameIsDecodedByItsContent) {
    TempDir dir, covers;
    const auto stored = dir.path() / "0123456789abcdef.jpg";
    std::ofstream(stored, std::ios::binary) << test::solid_png(64, 64, {255, 0, 0});
    const auto hash = compose_mosaic_cover({stored}, covers.path());
    ASSERT_TRUE(hash) << hash.error().to_string();
    EXPECT_EQ(dominant(CoverPixels(covers.path() / (*hash + ".jpg")).at(320, 100)), 'r');
}

TEST(CoverComposer, PicturesBeyondTheDecodeLimitAreRefusedFromTheirHeader) {
    TempDir dir;
    // 14000 x 14000 RGB is 588 MB decoded; the compressed file is under 1 MB.
    const auto big = dir.path() / "big.png";
    ASSERT_TRUE(test::run_tool({"python3", "-c",
                                "import zlib, struct, sys\n"
                                "w = h = 14000\n"
                                "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                                "z = zlib.compressobj(9)\n"
                                "row = bytes(1 + 3 * w)\n"
                                "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
                                "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', body) + chunk(b'IEND', b''))\n",
                                big.string()}));
    ASSERT_LT(std::filesystem::file_size(big), 8u * 1024 * 1024);
    const auto decoded = decode_input(big);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "image of 14000x14000 exceeds the decode limit of 536870912 bytes");
}

TEST(CoverComposer, OnRepeatMatchesTheReferenceRendering) {
    TempDir dir;
    const auto hash = render_on_repeat_cover(dir.path());
    ASSERT_TRUE(hash) << hash.error().to_string();
    EXPECT_EQ(render_on_repeat_cover(dir.path()), *hash);
    const auto file = dir.path() / (*hash + ".jpg");
    EXPECT_EQ(command_output("identify -format '%m %wx%h' '" + file.string() + "'"), "JPEG 640x640");

    std::ofstream(dir.path() / "on_repeat.svg") << on_repeat_svg();
    ASSERT_TRUE(test::run_tool({"rsvg-convert", "-w", "640", "-h", "640", "-o", (dir.path() / "reference.png").string(),
                                (dir.path() / "on_repeat.svg").string()}));
    // compare prints the RMSE as "absolute (normalised)" on standard error.
    const auto rmse = command_output("compare -metric RMSE '" + file.string() + "' '" +
                                     (dir.path() / "reference.png").string() + "' null: 2>&1");
    const auto open = rmse.find('(');
    ASSERT_NE(open, std::string::npos) << rmse;
    EXPECT_LE(std::stod(rmse.substr(open + 1)), 0.02) << rmse;
    // Not darkened: the bottom corner keeps the background gradient's colour.
    const CoverPixels pixels(file);
    const auto corner = pixels.at(600, 630);
    EXPECT_GT(corner.r + corner.g + corner.b, 20);
}

}  // namespace
}  // namespace larkspin::cover
