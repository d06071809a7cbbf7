// Tags whose sizes claim far more than the file holds: each reader answers as it
// answers a tag cut short (an unexpected end of file), and holds no more memory
// on the way than the file has, whatever the size claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/media_source.hpp"
#include "core/media/tag_readers/end_tag_readers.hpp"
#include "core/media/tag_readers/id3v2_reader.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/allocation_counter.hpp"

namespace larkspin::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file of `head` followed by `filler` bytes of 0x20, read from memory.
MediaSource source_of(Bytes head, std::size_t filler) {
    head.resize(head.size() + filler, 0x20);
    return MediaSource(std::make_unique<tagio::ByteCursor>(std::move(head)));
}

constexpr std::size_t kFileHolds = 240'000;
// Far below any claim here, far above the file and the readers' own buffers.
constexpr std::size_t kHeldAtMost = 4u << 20;

TEST(ClaimedSizes, ATagClaimingMoreThanTheFileIsCutShortWithoutHoldingTheClaim) {
    struct Case {
        const char* name;
        Bytes head;
        std::unique_ptr<MetadataReader> reader;
    };
    // An ID3v2.4 header claiming the largest size (256 MiB), and an APE header
    // claiming 16 MiB of items, the most it accepts.
    Bytes id3{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    Bytes ape{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    for (std::uint32_t v : {2000u, 16u << 20, 1u, 0xA0000000u, 0u, 0u})
        for (int i = 0; i < 4; ++i) ape.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    Case cases[] = {
        {"ID3v2", id3, std::make_unique<tag_readers::Id3v2Reader>()},
        {"APE", ape, std::make_unique<tag_readers::ApeTagReader>()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = source_of(c.head, kFileHolds);
        test::reset_largest_allocation();
        auto read = c.reader->read_all(source);
        const std::size_t largest = test::largest_allocation();
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is_unexpected_eof()) << read.error().display();
        EXPECT_LT(largest, kHeldAtMost);
    }
}

}  // namespace
}  // namespace larkspin::media
