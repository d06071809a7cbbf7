// The Vorbis comment list reader over hand-made lists: where the count sits, what
// is kept, and lists the bytes end inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/media/comment_list.hpp"

namespace larkspin::media {
namespace {

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> list_of(const std::string& vendor, std::uint32_t count,
                                  const std::vector<std::string>& entries) {
    std::vector<std::uint8_t> out;
    put_text(out, vendor);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (const auto& e : entries) put_text(out, e);
    return out;
}

TEST(CommentList, KeepsEachEntryInOrderAndLeavesOutPicturesAndBareWords) {
    const auto bytes = list_of(
        "vendor", 6, {"TITLE=One", "artist=A", "ARTIST=B", "noequals", "metadata_block_picture=AAAA", "EMPTY="});
    auto list = read_comment_list(bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count_at, 10u);
    EXPECT_EQ(list->count, 6u);
    ASSERT_EQ(list->tags.tags.size(), 4u);
    EXPECT_EQ(list->tags.tags[0].key, "TITLE");
    EXPECT_EQ(list->tags.tags[0].standard, StandardTag::TrackTitle);
    EXPECT_EQ(list->tags.tags[1].key, "artist");
    EXPECT_EQ(list->tags.tags[1].standard, StandardTag::Artist);
    EXPECT_EQ(list->tags.tags[2].value, "B");
    EXPECT_EQ(list->tags.tags[3].key, "EMPTY");
    EXPECT_EQ(list->tags.tags[3].value, "");
}

TEST(CommentList, ShortOrOverlongBytes) {
    auto whole = list_of("v", 3, {"A=1", "B=2", "C=3"});
    // Cut inside the third entry: the first two are kept.
    auto cut = read_comment_list(std::span(whole).first(whole.size() - 1));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->tags.tags.size(), 2u);
    // A count larger than the entries present reads what is there.
    auto more = list_of("v", 1000, {"A=1"});
    ASSERT_TRUE(read_comment_list(more));
    EXPECT_EQ(read_comment_list(more)->tags.tags.size(), 1u);
    // A vendor string longer than the bytes, or no room for the count: none.
    auto vendor_long = list_of("vendor", 0, {});
    vendor_long[0] = 200;
    EXPECT_FALSE(read_comment_list(vendor_long));
    EXPECT_FALSE(read_comment_list(std::span(whole).first(6)));
}

}  // namespace
}  // namespace larkspin::media
