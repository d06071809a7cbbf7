#include "core/artwork/avatar.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin {
namespace {

using artwork::AvatarError;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string avatar_of(const std::string& input) {
    auto made = artwork::avatar_from_image_bytes(bytes_of(input));
    if (!made) {
        ADD_FAILURE() << "refused: " << artwork::avatar_error_word(made.error());
        return {};
    }
    return std::string(made->begin(), made->end());
}

void expect_rgba_256(const std::string& png) {
    test::PngHeader h;
    ASSERT_TRUE(test::read_png_header(png, h));
    EXPECT_EQ(h.width, 256u);
    EXPECT_EQ(h.height, 256u);
    EXPECT_EQ(h.bit_depth, 8);
    EXPECT_EQ(h.colour_type, 6);  // RGBA
}

TEST(AvatarFromImageBytes, KeepsTheCentredSquareOfAWidePicture) {
    const test::Rgba green{0, 200, 0, 255};
    // Red and blue margins of 50 pixels around a green 200 x 200 middle: the result
    // must equal the avatar of a plain green square.
    const auto wide = test::make_png(300, 200, [&](int x, int) {
        if (x < 50) return test::Rgba{255, 0, 0, 255};
        if (x >= 250) return test::Rgba{0, 0, 255, 255};
        return green;
    });
    const auto avatar = avatar_of(wide);
    expect_rgba_256(avatar);
    EXPECT_EQ(avatar, avatar_of(test::solid_png(200, 200, green)));
    // Tall pictures are cut the same way.
    const auto tall = test::make_png(120, 180, [&](int, int y) { return y < 30 || y >= 150 ? test::Rgba{9, 9, 9, 255} : green; });
    EXPECT_EQ(avatar_of(tall), avatar_of(test::solid_png(40, 40, green)));
}

TEST(AvatarFromImageBytes, SmallAndGifPicturesAreScaledUp) {
    expect_rgba_256(avatar_of(test::solid_png(1, 1, {1, 2, 3, 128})));
    expect_rgba_256(avatar_of(test::tiny_gif()));
}

TEST(AvatarFromImageBytes, Refusals) {
    const std::string png = test::solid_png(4, 4, {});
    struct Case {
        const char* what;
        std::string bytes;
        AvatarError error;
    };
    const Case cases[] = {
        {"empty", "", AvatarError::Unsupported},
        {"bmp", "BM" + std::string(60, '\0'), AvatarError::Unsupported},
        {"text", "hello, this is not a picture", AvatarError::Unsupported},
        {"png signature only", png.substr(0, 8), AvatarError::Unreadable},
        {"truncated png", png.substr(0, png.size() / 2), AvatarError::Unreadable},
        {"over 20 MiB", std::string(20'971'521, 'x'), AvatarError::TooLarge},
        {"wider than 10,000", test::png_header_only(10'001, 1), AvatarError::TooLarge},
        {"taller than 10,000", test::png_header_only(1, 10'001), AvatarError::TooLarge},
        {"over 50 million pixels", test::png_header_only(8000, 7000), AvatarError::TooLarge},
        {"zero width", test::png_header_only(0, 10), AvatarError::Unreadable},
    };
    for (const auto& c : cases) {
        const auto made = artwork::avatar_from_image_bytes(bytes_of(c.bytes));
        ASSERT_FALSE(made) << c.what;
        EXPECT_EQ(made.error(), c.error) << c.what << ": " << artwork::avatar_error_word(made.error());
    }
    EXPECT_EQ(artwork::avatar_error_word(AvatarError::TooLarge), "too-large");
    EXPECT_EQ(artwork::avatar_error_word(AvatarError::Unsupported), "unsupported");
    EXPECT_EQ(artwork::avatar_error_word(AvatarError::Unreadable), "unreadable");
}

// A JPEG with an EXIF block whose only entry is the orientation.
std::string with_exif_orientation(const std::string& jpeg, std::uint8_t orientation) {
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + std::string(1, char(orientation)) +
                             std::string("\0\0", 2) + std::string(4, '\0');
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    const std::string app1 = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

// "blue" or "red": the stronger of the two at that pixel.
std::string stronger_colour(const std::filesystem::path& png, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    const std::string blue = test::tool_output({"convert", png.string(), "-format", "%[fx:" + at + ".b>" + at + ".r]", "info:"});
    return blue == "1" ? "blue" : "red";
}

TEST(AvatarFromImageBytes, AnExifOrientationTurnsThePictureUpright) {
    test::TempDir dir;
    const auto stored = dir.path() / "sideways.jpg";
    // Red over blue as stored; orientation 6 says: turn 90 degrees clockwise to show.
    ASSERT_TRUE(test::run_tool({"convert", "-size", "40x20", "xc:red", "-size", "40x20", "xc:blue", "-append",
                                stored.string()}));
    const auto jpeg = test::read_file(stored);
    const std::string turned = with_exif_orientation(std::string(jpeg.begin(), jpeg.end()), 6);
    const std::string png = avatar_of(turned);
    expect_rgba_256(png);
    const auto out = dir.path() / "avatar.png";
    test::write_file(out, std::vector<std::uint8_t>(png.begin(), png.end()));
    EXPECT_EQ(stronger_colour(out, 32, 128), "blue");
    EXPECT_EQ(stronger_colour(out, 224, 128), "red");
}

TEST(EncodeAvatar, ScalesAnyRgbaSquareAndRefusesOneWithoutPixels) {
    const artwork::RgbaSquare one{1, {10, 20, 30, 255}};
    auto made = artwork::encode_avatar(one);
    ASSERT_TRUE(made);
    expect_rgba_256(std::string(made->begin(), made->end()));

    const artwork::RgbaSquare empty{0, {}};
    const artwork::RgbaSquare short_rows{2, {1, 2, 3, 4, 5, 6, 7, 8}};  // 2 x 2 needs 16 bytes
    for (const auto* square : {&empty, &short_rows}) {
        auto refused = artwork::encode_avatar(*square);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), AvatarError::Unreadable);
    }
}

}  // namespace
}  // namespace larkspin
