/*
 * Reads chapter lists out of ID3v2 tags and compares start times and titles. Ready-made files come
 * from chapter_files, while tag and chap_body assemble tags byte by byte for the odd cases. The
 * read helper sends each such tag through from_bytes and from_reader and requires the same answer
 * from both. Whatever cannot be read is expected to give an empty list or to leave out a single
 * frame, without an exception.
 */
#include "core/podcast/id3_chapters.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/allocation_counter.hpp"
#include "support/podcast_media.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::podcast {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path chapter_files() { return test::podcast_chapter_files(); }

// A file that cannot be opened gives an empty buffer, not an error.
Bytes read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Expected from v23.mp3, v24.mp3 and late.mp3 alike. Starts are in milliseconds, so 90'500 is a
// minute and a half and half a second.
const std::vector<Chapter> kWritten = {{0, "Opening"}, {30'000, "Middle"}, {90'500, "Ünd more"}};

TEST(Id3Chapters, ReadsWhatMutagenWroteInBothVersions) {
    const auto dir = chapter_files();
    for (const char* name : {"v23.mp3", "v24.mp3"}) {
        EXPECT_EQ(id3_chapters::from_file(dir / name), kWritten) << name;
        const auto bytes = read_all(dir / name);
        EXPECT_EQ(id3_chapters::from_bytes(bytes, id3_chapters::kChapterByteBudget), kWritten) << name;
        EXPECT_TRUE(id3_chapters::from_bytes(bytes, 10).empty()) << name;  // every CHAP is above the budget
    }
    EXPECT_TRUE(id3_chapters::from_file(dir / "plain.mp3").empty());
    EXPECT_TRUE(id3_chapters::from_file(dir / "missing.mp3").empty());
}

TEST(Id3Chapters, TheFirstMebibyteOfALargerTagIsEnough) {
    const auto dir = chapter_files();
    auto bytes = read_all(dir / "late.mp3");
    // Makes sure the file is far larger than the cut below, otherwise the resize would prove
    // nothing about a tag cut short.
    ASSERT_GT(bytes.size(), 3'000'000u);
    EXPECT_EQ(id3_chapters::from_file(dir / "late.mp3"), kWritten);
    // The header still claims the full tag, so the reader has to accept fewer bytes than claimed
    // and keep the chapters found in them.
    bytes.resize(1'048'576);
    EXPECT_EQ(id3_chapters::from_bytes(bytes, id3_chapters::kChapterByteBudget), kWritten);
}

// Hand-made tags for the cases no writer makes on purpose.
void put_be32(Bytes& out, std::uint32_t v) {
    // Highest byte first: 257 is written as 00 00 01 01.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Seven bits go into each byte and the top bit stays clear, so 257 is written as 00 00 02 01. Bits
// above the 28th are lost.
void put_syncsafe(Bytes& out, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}
void put_text(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

struct FrameSpec {
    std::string id;
    Bytes body;
    // Goes into the second of the two flag bytes; tag writes the first as zero.
    std::uint8_t format_flags = 0;
};

// Wraps the title in exactly 30 bytes: 3 for the element id and its zero, 16 for two times and two
// offsets, 10 for the header of the inner TIT2 frame and 1 for the text encoding. The size tests
// below rely on that number.
Bytes chap_body(std::uint32_t start_ms, std::string_view title, bool syncsafe_sizes) {
    Bytes body;
    put_text(body, "ch");
    body.push_back(0);
    put_be32(body, start_ms);
    put_be32(body, start_ms + 1000);
    // An offset of all ones means that it is not used and the time counts instead.
    put_be32(body, 0xFFFFFFFF);
    put_be32(body, 0xFFFFFFFF);
    put_text(body, "TIT2");
    // The extra byte is the text encoding, which belongs to the frame's content.
    const auto size = static_cast<std::uint32_t>(title.size() + 1);
    syncsafe_sizes ? put_syncsafe(body, size) : put_be32(body, size);
    body.push_back(0);
    body.push_back(0);
    // Text encoding 3 is UTF-8.
    body.push_back(3);
    put_text(body, title);
    return body;
}

// `plain_sizes`: frame sizes written big-endian even in version 2.4.
Bytes tag(int version, std::uint8_t flags, const std::vector<FrameSpec>& frames, bool plain_sizes = false,
          std::size_t padding = 16) {
    Bytes frames_bytes;
    for (const auto& f : frames) {
        put_text(frames_bytes, f.id);
        const auto size = static_cast<std::uint32_t>(f.body.size());
        (version == 4 && !plain_sizes) ? put_syncsafe(frames_bytes, size) : put_be32(frames_bytes, size);
        frames_bytes.push_back(0);
        frames_bytes.push_back(f.format_flags);
        frames_bytes.insert(frames_bytes.end(), f.body.begin(), f.body.end());
    }
    // The zeros are padding. A reader has to stop at them, since no frame id starts with a zero
    // byte.
    frames_bytes.resize(frames_bytes.size() + padding, 0);
    Bytes out;
    put_text(out, "ID3");
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back(0);
    out.push_back(flags);
    // The tag size covers frames and padding but not the ten header bytes, and it is syncsafe in
    // both versions.
    put_syncsafe(out, static_cast<std::uint32_t>(frames_bytes.size()));
    out.insert(out.end(), frames_bytes.begin(), frames_bytes.end());
    put_text(out, "\xFF\xFB audio");
    return out;
}

std::vector<Chapter> read(const Bytes& bytes) {
    auto from_bytes = id3_chapters::from_bytes(bytes, id3_chapters::kChapterByteBudget);
    // Built from a range because the tag is full of zero bytes, at which a C string would end.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(id3_chapters::from_reader(in, id3_chapters::kChapterByteBudget), from_bytes);
    return from_bytes;
}

TEST(Id3Chapters, HeadersItCannotReadGiveNoChapters) {
    const std::vector<FrameSpec> one = {{"CHAP", chap_body(1000, "One", true)}};
    // Shows that the frame itself is readable, so the empty results below come from the changed
    // header alone.
    EXPECT_EQ(read(tag(4, 0, one)), (std::vector<Chapter>{{1000, "One"}}));
    EXPECT_TRUE(read(tag(2, 0, one)).empty());
    EXPECT_TRUE(read(tag(4, 0x80, one)).empty());  // unsynchronised
    auto bad_size = tag(4, 0, one);
    // Byte 6 is the first of the four size bytes, and a set top bit is not allowed in a syncsafe
    // number.
    bad_size[6] = 0x80;
    EXPECT_TRUE(read(bad_size).empty());
    EXPECT_TRUE(read(Bytes{'I', 'D', '3', 4}).empty());
    EXPECT_TRUE(read({}).empty());
}

TEST(Id3Chapters, UnreadableFramesAreSkippedAndTheRestRead) {
    const std::vector<FrameSpec> frames = {
        {"TIT2", {3, 'x'}},
        {"CHAP", chap_body(1000, "Packed", true), 0x08},  // compressed
        {"CHAP", chap_body(2000, "Kept", true)},
        {"CHAP", chap_body(3000, "Grouped", true), 0x40},  // grouping only: readable
    };
    EXPECT_EQ(read(tag(4, 0, frames)), (std::vector<Chapter>{{2000, "Kept"}, {3000, "Grouped"}}));
    // The same flag byte is read by version. Compression is 0x80 in version 2.3 but 0x08 in 2.4,
    // and the low bits in 0x0F carry no meaning in 2.3, so that frame is kept.
    const std::vector<FrameSpec> v23 = {{"CHAP", chap_body(1000, "Packed", false), 0x80},
                                        {"CHAP", chap_body(2000, "Kept", false), 0x0F}};
    EXPECT_EQ(read(tag(3, 0, v23)), (std::vector<Chapter>{{2000, "Kept"}}));
}

TEST(Id3Chapters, PlainSizesInVersionFourAreRecognised) {
    // A body of 180 bytes: its plain size 0x000000B4 is no syncsafe number at all.
    const std::string long_title(150, 't');
    const std::vector<FrameSpec> frames = {{"CHAP", chap_body(1000, long_title, false)},
                                           {"CHAP", chap_body(2000, "Second", false)}};
    const auto got = read(tag(4, 0, frames, true));
    ASSERT_EQ(got.size(), 2u);
    // The second chapter is reached only if the first frame's size was read correctly.
    EXPECT_EQ(got[1], (Chapter{2000, "Second"}));

    // 0x00000101 = 257 plainly but 129 as syncsafe: only the plain end meets the next frame.
    const std::string title257(257 - 30, 'u');
    const std::vector<FrameSpec> both = {{"CHAP", chap_body(1000, title257, false)},
                                         {"CHAP", chap_body(2000, "Next", false)}};
    ASSERT_EQ(both[0].body.size(), 257u);
    const auto got_both = read(tag(4, 0, both, true));
    ASSERT_EQ(got_both.size(), 2u);
    EXPECT_EQ(got_both[1], (Chapter{2000, "Next"}));
}

TEST(Id3Chapters, AnExtendedHeaderIsSteppedOver) {
    auto t = tag(3, 0x40, {{"CHAP", chap_body(1000, "One", false)}});
    // Version 2.3: a 6-byte extended header whose size leaves out its own four bytes.
    const Bytes ext = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    t.insert(t.begin() + 10, ext.begin(), ext.end());
    // Takes off the ten header bytes and the eight bytes of mock audio that tag appends. The size
    // has to be written anew because the inserted header made the tag ten bytes longer.
    const std::uint32_t size = static_cast<std::uint32_t>(t.size() - 10 - 8);
    t[6] = static_cast<std::uint8_t>((size >> 21) & 0x7F);
    t[7] = static_cast<std::uint8_t>((size >> 14) & 0x7F);
    t[8] = static_cast<std::uint8_t>((size >> 7) & 0x7F);
    t[9] = static_cast<std::uint8_t>(size & 0x7F);
    EXPECT_EQ(read(t), (std::vector<Chapter>{{1000, "One"}}));
}

// A chapter frame claiming the whole budget (1 MiB) behind a tag header
// claiming 256 MiB, in 100 kB of bytes: no chapter, as for any tag cut short,
// and no room taken for the claim.
TEST(Id3Chapters, AChapterClaimingMoreThanTheBytesHoldIsNotHeld) {
    Bytes bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    put_text(bytes, "CHAP");
    put_be32(bytes, static_cast<std::uint32_t>(id3_chapters::kChapterByteBudget));
    bytes.push_back(0);
    bytes.push_back(0);
    const Bytes body = chap_body(0, "Opening", false);
    bytes.insert(bytes.end(), body.begin(), body.end());
    // Filled with spaces, not zeros, so the rest does not look like padding.
    bytes.resize(100'000, 0x20);
    // Comes right before the call so that building the input is not counted.
    test::reset_largest_allocation();
    EXPECT_TRUE(id3_chapters::from_bytes(bytes, id3_chapters::kChapterByteBudget).empty());
    // 512 KiB lies between the 100 kB of input and the claimed 1 MiB: a copy of the input passes,
    // room for the claim does not.
    EXPECT_LT(test::largest_allocation(), std::size_t{512} << 10);
}

}  // namespace
}  // namespace larkspin::podcast
