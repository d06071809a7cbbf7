// An ID3v2 tag whose header claims 256 MiB in front of 240 kB: the tag readers
// answer as they answer a tag cut short, holding no more on the way than the
// file has.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/audio_format/chapter_guard/guarded_id3v2_reader.hpp"
#include "core/media/media_source.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "core/tagio/read_id3v2_tag.hpp"
#include "support/allocation_counter.hpp"

namespace larkspin::tagio {
namespace {

// Far below the claim, far above the file and the readers' own buffers.
constexpr std::size_t kHeldAtMost = 4u << 20;

std::vector<std::uint8_t> tag_claiming_the_most() {
    std::vector<std::uint8_t> bytes{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    bytes.resize(240'000, 0x20);
    return bytes;
}

TEST(ClaimedSizes, AnId3v2TagClaimingMoreThanTheFileIsCutShortWithoutHoldingTheClaim) {
    {
        SCOPED_TRACE("the tag read whole for its frames and bytes");
        ByteCursor source(tag_claiming_the_most());
        test::reset_largest_allocation();
        auto read = read_id3v2_tag(source);
        EXPECT_LT(test::largest_allocation(), kHeldAtMost);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, Id3v2TagError::Kind::Parse);
        EXPECT_EQ(read.error().text, media::Error::unexpected_eof().display());
    }
    {
        SCOPED_TRACE("the probe's reader of a leading tag");
        media::MediaSource source(std::make_unique<ByteCursor>(tag_claiming_the_most()));
        test::reset_largest_allocation();
        auto read = audio_format::chapter_guard::GuardedId3v2Reader().read_all(source);
        EXPECT_LT(test::largest_allocation(), kHeldAtMost);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is_unexpected_eof()) << read.error().display();
    }
}

}  // namespace
}  // namespace larkspin::tagio
