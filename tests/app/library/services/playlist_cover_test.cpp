// Reading and previewing a picture picked as a playlist cover: real files drawn
// by ffmpeg, sizes at the limit, and the coded errors the interface translates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/library/services/playlist_cover/cover_file.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::playlist_cover {
namespace {

namespace fs = std::filesystem;

// An error of another kind gives a null pointer here; returning a fixed text for it lets the
// comparison fail with a readable value instead of dereferencing null.
std::string coded_key(const AppError& error) {
    const auto* shown = error.as<AppError::Shown>();
    return shown == nullptr ? std::string("not coded") : std::string(error_code_key(shown->kind));
}

// The JPEG inside a preview's data address.
std::vector<std::uint8_t> preview_jpeg(const std::string& preview, const fs::path& folder) {
    const std::string prefix = "data:image/jpeg;base64,";
    EXPECT_TRUE(preview.starts_with(prefix));
    const fs::path b64 = folder / "preview.b64";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command below reads it.
    std::ofstream(b64) << preview.substr(prefix.size());
    // The decoded file stays in the folder under this fixed name, and the preview test decodes its
    // pixels from there. A further call with the same folder overwrites it.
    const fs::path jpg = folder / "preview.jpg";
    EXPECT_EQ(std::system(("base64 -d '" + b64.string() + "' > '" + jpg.string() + "'").c_str()), 0);
    return test::read_file(jpg);
}

TEST(CoverFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
    test::TempDir dir;
    // The filler bytes are no picture at all: reading checks the size and leaves the format to
    // later steps.
    test::write_file(dir.path() / "at_limit.jpg", std::vector<std::uint8_t>(kCoverFileLimit, 0xAB));
    test::write_file(dir.path() / "over.jpg", std::vector<std::uint8_t>(kCoverFileLimit + 1, 0xAB));

    const auto at_limit = read_cover_file(dir.path() / "at_limit.jpg");
    ASSERT_TRUE(at_limit) << at_limit.error().to_string();
    EXPECT_EQ(at_limit->size(), kCoverFileLimit);

    const auto over = read_cover_file(dir.path() / "over.jpg");
    ASSERT_FALSE(over);
    const auto* shown = over.error().as<AppError::Shown>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->kind, ErrorCode::FileTooLarge);
    // The message gives the limit in bytes, while the parameter carries it formatted for display:
    // 8388608 / (1024 * 1024) = 8.0 MB.
    EXPECT_EQ(shown->message, "image too large: max 8388608 bytes");
    ASSERT_EQ(shown->params.size(), 1u);
    EXPECT_EQ(shown->params[0].first, "max");
    EXPECT_EQ(shown->params[0].second, "8.0 MB");

    const auto missing = read_cover_file(dir.path() / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "open cover image: No such file or directory");
    // On Linux a directory can be opened for reading and fails only when it is read, hence "read"
    // in this message where the missing file has "open".
    const auto folder = read_cover_file(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().to_string(), "read cover image: Is a directory");
    // No writer ever comes: the read must not wait for one.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);
    // A plain blocking open of a pipe for reading waits until someone opens it for writing, so a
    // reader that did that would hang the test here. The refusal must come from the file's type.
    const auto fifo = read_cover_file(dir.path() / "pipe.jpg");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().to_string(), "read cover image: not a regular file");
}

// In the 1000x500 picture the centred square spans x from 250 to 749, just the part that the two
// bands leave green. A cut shifted to either side would bring red or blue into an edge of the
// preview.
TEST(CoverPreview, CutsTheCentredSquareAt320Pixels) {
    test::TempDir dir;
    // Green centre square between a red and a blue band: only green may survive the cut.
    ASSERT_TRUE(test::draw_image(dir.path() / "wide.png",
                                 "color=c=0x00FF00:s=1000x500,drawbox=x=0:y=0:w=250:h=500:c=0xFF0000:t=fill,"
                                 "drawbox=x=750:y=0:w=250:h=500:c=0x0000FF:t=fill"));
    // The small picture has to be enlarged from 100 to 320 pixels, and the tall one is first cut
    // to its middle 200x200, so the preview has the same size whatever the source.
    ASSERT_TRUE(test::draw_image(dir.path() / "small.webp", "color=c=0x00FF00:s=100x100"));
    ASSERT_TRUE(test::draw_image(dir.path() / "tall.jpg", "color=c=0x00FF00:s=200x900"));

    for (const char* name : {"wide.png", "small.webp", "tall.jpg"}) {
        const auto preview = preview_from_file(dir.path() / name);
        ASSERT_TRUE(preview) << name << ": " << preview.error().to_string();
        // This call also writes the preview.jpg that is decoded below, so it has to come first in
        // each round.
        const auto jpeg = preview_jpeg(*preview, dir.path());
        test::JpegHeader header;
        ASSERT_TRUE(test::read_jpeg_header(jpeg, header)) << name;
        EXPECT_EQ(header.width, 320) << name;
        EXPECT_EQ(header.height, 320) << name;
        const auto rgb = test::decode_rgb(dir.path() / "preview.jpg");
        // Three bytes a pixel make 307200 in all; the loop below indexes up to the last of them,
        // so a wrong size must end the test here.
        ASSERT_EQ(rgb.size(), 320u * 320u * 3u) << name;
        // A pixel's index is row * 320 + column, which makes these the top left and top right
        // corners, the centre, and the bottom left and bottom right corners.
        for (const std::size_t pixel : {std::size_t{0}, std::size_t{319}, std::size_t{160 * 320 + 160},
                                        std::size_t{319 * 320}, std::size_t{320 * 320 - 1}}) {
            // JPEG is lossy, so the colours are held to bounds instead of exact values.
            EXPECT_LT(rgb[pixel * 3], 40) << name << " red at " << pixel;
            EXPECT_GT(rgb[pixel * 3 + 1], 200) << name << " green at " << pixel;
            EXPECT_LT(rgb[pixel * 3 + 2], 40) << name << " blue at " << pixel;
        }
    }
}

TEST(CoverFile, TheFirstBytesNameJpegPngOrWebpAndNothingElse) {
    using B = std::vector<std::uint8_t>;
    // Each accepted signature is paired with the same bytes cut one short, which must name
    // nothing. In the WebP case the four bytes after "RIFF" are a length field; they are zero here
    // and do not affect the answer.
    const struct {
        B bytes;
        std::optional<std::string_view> format;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF}, "jpg"},
        {{0xFF, 0xD8}, std::nullopt},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "png"},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, std::nullopt},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, "webp"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B'}, std::nullopt},
        {{'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
        {{'B', 'M', 0, 0}, std::nullopt},
    };
    // Every case has a different number of bytes, so the count in a failure message tells which
    // one it was.
    for (const auto& c : cases) EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.bytes.size();
}

TEST(CoverPreview, RefusesOtherFormatsAndBrokenPictures) {
    test::TempDir dir;
    // Both files are whole pictures drawn by ffmpeg, so what gets them refused is their format and
    // not damaged content.
    ASSERT_TRUE(test::draw_image(dir.path() / "pic.gif", "color=c=red:s=64x64"));
    ASSERT_TRUE(test::draw_image(dir.path() / "pic.bmp", "color=c=red:s=64x64"));
    for (const char* name : {"pic.gif", "pic.bmp"}) {
        const auto preview = preview_from_file(dir.path() / name);
        ASSERT_FALSE(preview) << name;
        EXPECT_EQ(coded_key(preview.error()), "unsupported_image") << name;
        EXPECT_EQ(preview.error().as<AppError::Shown>()->message, "invalid playlist cover image") << name;
    }

    // PNG signature, then nothing a decoder can use.
    std::vector<std::uint8_t> broken = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    test::write_file(dir.path() / "broken.png", broken);
    const auto preview = preview_from_file(dir.path() / "broken.png");
    ASSERT_FALSE(preview);
    EXPECT_EQ(coded_key(preview.error()), "unsupported_image");
    // The full signature gets this file past the format check, so the error comes from decoding
    // and has another message than the GIF and BMP files, under the same key. Only the start is
    // compared, as the rest is the decoder's own wording.
    EXPECT_TRUE(preview.error().as<AppError::Shown>()->message.starts_with("decode cover preview: "));

    // A decoder's complaint goes into the message only; the translated error takes no parameters.
    const AppError decode = decode_error("bad huffman table");
    EXPECT_EQ(coded_key(decode), "unsupported_image");
    EXPECT_EQ(decode.as<AppError::Shown>()->message, "cover image decode: bad huffman table");
    EXPECT_TRUE(decode.as<AppError::Shown>()->params.empty());
}

}  // namespace
}  // namespace larkspin::library::playlist_cover
