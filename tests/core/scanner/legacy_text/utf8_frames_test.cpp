// The scan for text frames that declare UTF-8 but hold other bytes, and the
// patching view that reads their encoding byte as 0 from any window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/scanner/legacy_text/utf8_frames.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/allocation_counter.hpp"

namespace larkspin::scanner::utf8_frames {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "中文" in GBK: not UTF-8.
const Bytes kGbk{0xD6, 0xD0, 0xCE, 0xC4};

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A size as four bytes, high byte first. The synchsafe form keeps 7 bits in each byte, so 500
// becomes 00 00 03 74 (3 * 128 + 116), where the plain form gives 00 00 01 F4.
Bytes size_bytes(std::uint32_t v, bool synchsafe) {
    if (synchsafe)
        return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F), std::uint8_t((v >> 7) & 0x7F),
                std::uint8_t(v & 0x7F)};
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// A ten-byte header (id, size, two flag bytes), then the body. The size leaves out the header and
// is synchsafe in version 4, plain in version 3. The format argument is the second flag byte, the
// one the grouping, compression and encryption cases set.
Bytes frame(std::string_view id, const Bytes& body, int version = 4, std::uint8_t format = 0) {
    return cat({bytes_of(id), size_bytes(static_cast<std::uint32_t>(body.size()), version == 4), Bytes{0, format}, body});
}

// The encoding byte opens the body, so it lies ten bytes into the frame; 3 declares UTF-8 and 0
// Latin-1.
Bytes text_frame(std::string_view id, std::uint8_t encoding, const Bytes& text, int version = 4, std::uint8_t format = 0) {
    return frame(id, cat({Bytes{encoding}, text}), version, format);
}

// The tag's size is synchsafe whatever the version and counts frames and padding, not its own
// ten-byte header. The first frame thus starts at 10 and its encoding byte, the offset the scan
// reports, lies at 10 + 10 = 20.
Bytes tag(const Bytes& frames, int version = 4, std::uint8_t flags = 0, std::size_t padding = 8) {
    Bytes body = cat({frames, Bytes(padding, 0)});
    return cat({bytes_of("ID3"), Bytes{std::uint8_t(version), 0, flags}, size_bytes(std::uint32_t(body.size()), true),
                body});
}

std::vector<std::uint64_t> scan(Bytes bytes) {
    tagio::ByteCursor cursor(std::move(bytes));
    auto found = find_invalid_utf8_frames(cursor);
    // A fatal assertion cannot be used in a function that returns a value, so a failed scan is
    // recorded here and then given back as an empty list.
    EXPECT_TRUE(found);
    return found ? *found : std::vector<std::uint64_t>{};
}

using Offsets = std::vector<std::uint64_t>;

TEST(Utf8Frames, ScanCases) {
    const Bytes bad = text_frame("TIT2", 3, kGbk);  // 15 bytes
    // 10 + 1 + 6 = 17 bytes, so a bad frame right after it has its encoding byte at 37.
    const Bytes good = text_frame("TPE1", 3, bytes_of("中文"));
    // The header claims 500 bytes but only 5 follow. The body is itself bad UTF-8, so it would be
    // reported if the walk did not check the claimed end.
    Bytes past_end = cat({bytes_of("TALB"), size_bytes(500, true), Bytes{0, 0}, Bytes{3}, kGbk});
    Bytes large = tag(bad);
    large[6] = 0x08;  // 16 MiB + the rest: above the limit
    Bytes not_synchsafe = tag(bad);
    // The true size is 23 (15 of frame, 8 of padding), held in the last size byte; setting its
    // high bit is what a synchsafe size may not have.
    not_synchsafe[9] |= 0x80;
    struct Case {
        const char* name;
        Bytes file;
        Offsets expected;
    };
    // Cases that expect nothing still carry the GBK bytes where they can, so an empty result means
    // the frame or tag was passed over, not that its text was valid. The zero-size frame is only a
    // header: the walk must step its ten bytes and find the next encoding byte at 30.
    const Case cases[] = {
        {"v4 TIT2 with GBK", tag(bad), {20}},
        {"v3 TIT2 with GBK", tag(text_frame("TIT2", 3, kGbk, 3), 3), {20}},
        {"second frame", tag(cat({good, bad})), {20 + good.size()}},
        {"two frames", tag(cat({bad, bad})), {20, 20 + bad.size()}},
        {"valid UTF-8", tag(good), {}},
        {"Latin-1 frame", tag(text_frame("TIT2", 0, kGbk)), {}},
        {"TXXX", tag(text_frame("TXXX", 3, kGbk)), {}},
        {"COMM", tag(text_frame("COMM", 3, kGbk)), {}},
        {"frame of size 1", tag(frame("TIT2", Bytes{3})), {}},
        {"frame of size 0", tag(cat({frame("TIT2", Bytes{}), bad})), {20 + 10}},
        {"v4 data length indicator", tag(text_frame("TIT2", 3, kGbk, 4, 0x01)), {}},
        {"v4 unsynchronised frame", tag(text_frame("TIT2", 3, kGbk, 4, 0x02)), {}},
        {"v4 encryption", tag(text_frame("TIT2", 3, kGbk, 4, 0x04)), {}},
        {"v4 compression", tag(text_frame("TIT2", 3, kGbk, 4, 0x08)), {}},
        {"v4 grouping", tag(text_frame("TIT2", 3, kGbk, 4, 0x40)), {}},
        {"v3 grouping", tag(text_frame("TIT2", 3, kGbk, 3, 0x20), 3), {}},
        {"v3 compression", tag(text_frame("TIT2", 3, kGbk, 3, 0x80), 3), {}},
        {"v2.2 tag", tag(bad, 2), {}},
        {"unsynchronised tag", tag(bad, 4, 0x80), {}},
        {"extended header", tag(bad, 4, 0x40), {}},
        {"size bytes not synchsafe", not_synchsafe, {}},
        {"tag above 16 MiB", large, {}},
        {"no tag", bytes_of("fLaC and more bytes"), {}},
        {"short file", bytes_of("ID3"), {}},
        {"walk stops at padding", tag(cat({bad, Bytes(12, 0), bad})), {20}},
        {"walk stops past the end", tag(cat({bad, past_end})), {20}},
        {"walk stops at a bad id", tag(cat({bad, text_frame("tit2", 3, kGbk), bad})), {20}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(c.file), c.expected) << c.name;
}

TEST(Utf8Frames, ViewPatchesExactlyTheListedBytesInEveryWindow) {
    Bytes file = tag(cat({text_frame("TIT2", 3, kGbk), text_frame("TPE1", 3, kGbk)}));
    // Bytes after the tag, so that windows also cross its end and lie wholly beyond it.
    file.insert(file.end(), 40, 0x33);
    tagio::ByteCursor probe(file);
    auto offsets = find_invalid_utf8_frames(probe);
    ASSERT_TRUE(offsets);
    ASSERT_EQ(offsets->size(), 2u);
    Bytes expected = file;
    for (auto at : *offsets) expected[at] = 0;

    // The offsets (20 and 35) are handed over in descending order: the caller need not sort them.
    auto view = Utf8FramesReader::create(std::make_unique<tagio::ByteCursor>(file), {(*offsets)[1], (*offsets)[0]});
    ASSERT_TRUE(view);
    // The patched bytes fall at different places in the windows: byte 20 is the third byte read
    // from 18 and the sixth from 15. The longest windows also take in both patches, or run past
    // the end of the file.
    for (std::size_t start = 0; start < file.size(); start += 3) {
        for (std::size_t length : {1u, 2u, 7u, 64u}) {
            ASSERT_TRUE((*view)->seek(media::Whence::Start, static_cast<std::int64_t>(start)));
            Bytes window(length);
            auto got = (*view)->read(window);
            ASSERT_TRUE(got);
            window.resize(*got);
            // Cut to the count actually read, since a read near the end gives fewer bytes than
            // asked for.
            const Bytes want(expected.begin() + static_cast<std::ptrdiff_t>(start),
                             expected.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), start + *got)));
            EXPECT_EQ(window, want) << start << "+" << length;
        }
    }
    // Reading on from a relative seek, and the whole file again after it.
    ASSERT_TRUE((*view)->seek(media::Whence::Start, 15));
    ASSERT_TRUE((*view)->seek(media::Whence::Current, 4));
    // A value that neither read should leave behind, so a read that writes nothing is noticed.
    std::uint8_t one = 0xEE;
    ASSERT_TRUE((*view)->read(std::span<std::uint8_t>(&one, 1)));
    EXPECT_EQ(one, expected[19]);
    ASSERT_TRUE((*view)->read(std::span<std::uint8_t>(&one, 1)));
    // Byte 20, reached only by the position moving on after the read of byte 19; the file itself
    // holds 3 there.
    EXPECT_EQ(one, 0);
    EXPECT_EQ((*view)->byte_length(), file.size());
    ASSERT_TRUE((*view)->seek(media::Whence::Start, 0));
    Bytes whole(file.size());
    ASSERT_TRUE(media::read_fully(**view, whole));
    EXPECT_EQ(whole, expected);
}

TEST(Utf8Frames, ViewStartsWhereItsFileStandsAndBorrowsAReader) {
    Bytes file = tag(text_frame("TIT2", 3, kGbk));
    auto cursor = std::make_unique<tagio::ByteCursor>(file);
    // The view has to take its starting position from the cursor. If it counted from 0, the third
    // byte read would pass for byte 2 and the patch at 20 would be missed.
    ASSERT_TRUE(cursor->seek(media::Whence::Start, 18));
    auto view = Utf8FramesReader::create(std::move(cursor), {20});
    ASSERT_TRUE(view);
    Bytes three(3);
    ASSERT_TRUE((*view)->read(three));
    EXPECT_EQ(three, (Bytes{file[18], file[19], 0}));

    // The view made by over does not own this cursor, which must outlive it; being declared first,
    // it is destroyed last.
    tagio::ByteCursor borrowed(file);
    auto over = Utf8FramesReader::over(borrowed, {20});
    Bytes head(21);
    ASSERT_TRUE(media::read_fully(*over, head));
    EXPECT_EQ(head[20], 0);
    EXPECT_EQ(head[19], file[19]);
}

// A tag claiming the most the scan reads (16 MiB) in a file of 240 kB: nothing
// found, as in any tag cut short, and no room taken for the claim.
TEST(Utf8Frames, ATagClaimingMoreThanTheFileHoldsIsNotHeld) {
    // Exactly 16 MiB, so the size limit does not turn the tag away, as it does the larger one in
    // the scan cases. The bad frame at the front would be reported at 20 if the tag were whole.
    Bytes file = cat({bytes_of("ID3"), Bytes{4, 0, 0}, size_bytes(16u << 20, true), text_frame("TIT2", 3, kGbk)});
    file.resize(240'000, 0);
    tagio::ByteCursor cursor(file);
    // Reset only now, so the copies of the file made above do not count.
    larkspin::test::reset_largest_allocation();
    auto found = find_invalid_utf8_frames(cursor);
    // The bound lies between the 240 kB the file holds and the 16 MiB its tag claims.
    EXPECT_LT(larkspin::test::largest_allocation(), std::size_t{4} << 20);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

}  // namespace
}  // namespace larkspin::scanner::utf8_frames
