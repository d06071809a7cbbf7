// Ogg page headers and checksums over a file made by ffmpeg: every page is found
// in turn, and the checksum computed here is the one each page carries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/io/byte_order.hpp"
#include "core/media/file_source.hpp"
#include "core/media/ogg_page.hpp"
#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::media {
namespace {

// Reading a page whole leaves the source at the page's end, which is where the next header is
// looked for. The seek back to the page's offset is needed because the checksum covers the header
// as well as the body.
TEST(OggPage, EveryPageIsReadAndCarriesTheChecksumOfItsBytes) {
    test::TempDir dir;
    const auto file = dir.path() / "tone.ogg";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1", "-c:a",
                                "libvorbis", "-metadata", "title=Tone", file.string()}));
    auto opened = FileSource::open(file.string());
    ASSERT_TRUE(opened);
    MediaSource source(std::move(*opened));
    int pages = 0;
    bool first_of_stream = false;
    for (;;) {
        auto page = read_ogg_page_header(source);
        ASSERT_TRUE(page);
        if (!*page) break;
        if (pages == 0) first_of_stream = ((*page)->flags & OggPage::kFirstOfStream) != 0;
        std::vector<std::uint8_t> bytes((*page)->header_len + (*page)->body_len);
        ASSERT_TRUE(source.seek(Whence::Start, static_cast<std::int64_t>((*page)->offset)));
        ASSERT_TRUE(source.read_exact(bytes));
        EXPECT_EQ(source.position(), (*page)->end());
        // Ogg defines the checksum with its own four bytes counted as zero. The page is passed
        // with them filled in, so ogg_page_checksum has to leave their content out by itself.
        EXPECT_EQ(ogg_page_checksum(bytes), io::le32(bytes, OggPage::kChecksumAt)) << "page " << pages;
        ++pages;
    }
    // Vorbis puts its identification header alone on the first page and starts audio on a fresh
    // page after the other headers, which makes at least three.
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(first_of_stream);
    EXPECT_EQ(source.position(), std::filesystem::file_size(file));
}

TEST(OggPage, NoPageWhereTheBytesAreNotOne) {
    test::TempDir dir;
    const auto file = dir.path() / "not.ogg";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The capture pattern is right but the version byte after it is 1. The expected answer is
        // a success without a page, not an error.
        std::fputs("OggS\x01 not version zero, and too short", f);
        std::fclose(f);
    }
    auto opened = FileSource::open(file.string());
    ASSERT_TRUE(opened);
    MediaSource source(std::move(*opened));
    auto page = read_ogg_page_header(source);
    ASSERT_TRUE(page);
    EXPECT_FALSE(*page);
}

}  // namespace
}  // namespace larkspin::media
