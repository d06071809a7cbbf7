// Long Vorbis comment lists are read by the reader itself, in one pass, and
// hidden from FFmpeg (whose own reading is quadratic in the count): the stream
// still opens and decodes whole, and every comment is published as its own tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/media/ffmpeg/comment_screen.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "fixtures.hpp"
#include "support/allocation_counter.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::media::ffmpeg::test {
namespace {

// Adds a title, two artists and `count` numbered comments with mutagen.
constexpr const char* kAddComments = R"(/usr/bin/python3 -c '
import sys
from mutagen import File
f = File(sys.argv[1])
f.tags.append(("TITLE", "Many"))
f.tags.append(("ARTIST", "A"))
f.tags.append(("artist", "B"))
for i in range(int(sys.argv[2])):
    f.tags.append(("C%d" % i, "v%d" % i))
f.save()
')";

// A copy of `plain` in `dir` carrying the comments.
std::filesystem::path with_comments(const std::filesystem::path& dir, const std::filesystem::path& plain, int count) {
    const std::string name = plain.filename().string();
    const auto copy = dir / ("many-" + name);
    std::filesystem::copy_file(plain, copy);
    const std::string command = std::string(kAddComments) + " " + detail::q(copy) + " " + std::to_string(count);
    if (!larkspin::test::run_shell_in(dir, command)) ADD_FAILURE() << "mutagen failed on " << name;
    return copy;
}

std::vector<std::string> values_of(const MetadataRevision& rev, std::string_view key) {
    std::vector<std::string> values;
    for (const auto& tag : rev.tags)
        if (tag.key == key) values.push_back(tag.value);
    return values;
}

// Packets to the end; -1 when reading fails.
int packet_count(FormatReader& reader) {
    for (int n = 0;; ++n) {
        auto p = reader.next_packet();
        if (!p) return -1;
        if (!*p) return n;
    }
}

TEST(CommentScreen, LongListsAreReadHereAndTheStreamDecodesWhole) {
    larkspin::test::TempDir dir;
    const auto ogg_flac = dir.path() / "flac.oga";
    ASSERT_TRUE(larkspin::test::run_shell_in(
        dir.path(), "ffmpeg -nostdin -v error -i " + detail::q(fixture("s16.flac")) + " -c:a copy " + detail::q(ogg_flac)));
    // Opus is decoded by a decoder outside the framework: its packets are counted.
    struct Case {
        std::filesystem::path plain;
        bool decodes;
    } const cases[] = {
        {fixture("first.ogg"), true}, {fixture("opus.ogg"), false}, {fixture("s16.flac"), true}, {ogg_flac, true}};
    for (const auto& [plain_file, decodes] : cases) {
        SCOPED_TRACE(plain_file.filename().string());
        const int count = static_cast<int>(kScreenCommentsAbove) * 4;
        const auto file = with_comments(dir.path(), plain_file, count);
        auto reader = open_file(file);
        ASSERT_TRUE(reader) << reader.error().display();
        ASSERT_FALSE((*reader)->metadata().revisions.empty());
        const MetadataRevision& rev = (*reader)->metadata().revisions.front();
        EXPECT_EQ(values_of(rev, "TITLE"), std::vector<std::string>{"Many"});
        // One tag per comment, keys as written (FFmpeg would join these into one).
        EXPECT_EQ(values_of(rev, "ARTIST"), std::vector<std::string>{"A"});
        EXPECT_EQ(values_of(rev, "artist"), std::vector<std::string>{"B"});
        EXPECT_EQ(values_of(rev, "C" + std::to_string(count - 1)),
                  std::vector<std::string>{"v" + std::to_string(count - 1)});
        const auto numbered =
            std::count_if(rev.tags.begin(), rev.tags.end(), [](const Tag& t) { return t.key[0] == 'C'; });
        EXPECT_EQ(numbered, count);

        // A page whose checksum did not match its patched bytes would be dropped
        // by the demuxer, and the headers with it.
        auto plain = open_file(plain_file);
        ASSERT_TRUE(plain);
        if (decodes) {
            auto decoded = decode_all(**reader);
            EXPECT_FALSE(decoded.end_error) << decoded.end_error->display();
            EXPECT_EQ(decoded.frames, decode_all(**plain).frames);
            EXPECT_GT(decoded.frames, 0u);
        } else {
            const int expected = packet_count(**plain);
            EXPECT_GT(expected, 0);
            EXPECT_EQ(packet_count(**reader), expected);
        }
    }
}

TEST(CommentScreen, ShortListsAndOtherFormatsAreLeftToTheDemuxer) {
    larkspin::test::TempDir dir;
    const auto short_list = with_comments(dir.path(), fixture("first.ogg"), static_cast<int>(kScreenCommentsAbove) - 3);
    struct Case {
        std::filesystem::path file;
        std::uint32_t format;
    } const cases[] = {{short_list, format_id::kOgg},
                       {fixture("s16.wav"), format_id::kOgg},
                       {with_comments(dir.path(), fixture("s16.flac"), 2000), format_id::kMp4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        auto file = FileSource::open(c.file.string());
        ASSERT_TRUE(file);
        MediaSource source(std::move(*file));
        ASSERT_TRUE(source.seek(Whence::Start, 3));
        auto screen = screen_comments(source, c.format);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->patches.empty());
        EXPECT_TRUE(screen->tags.tags.empty());
        EXPECT_EQ(source.position(), 3u);
    }
}

// One metadata block after the stream information: its type, the length its
// header claims, the bytes it really has, and whether it is marked last.
struct FlacBlockBytes {
    std::uint8_t type = 0;
    std::uint32_t claimed = 0;
    std::size_t held = 0;
    bool last = false;
};

// "fLaC", a stream information block (marked last when no block follows), the
// blocks, then `trailing` bytes of 0xFF standing in for audio frames.
std::vector<std::uint8_t> flac_bytes(const std::vector<FlacBlockBytes>& blocks, std::size_t trailing) {
    std::vector<std::uint8_t> flac{'f', 'L', 'a', 'C', static_cast<std::uint8_t>(blocks.empty() ? 0x80 : 0x00), 0, 0, 34};
    flac.resize(flac.size() + 34, 0x11);
    for (const auto& block : blocks) {
        flac.push_back(static_cast<std::uint8_t>(block.type | (block.last ? 0x80 : 0x00)));
        for (const int shift : {16, 8, 0}) flac.push_back(static_cast<std::uint8_t>(block.claimed >> shift));
        // A comment list of no comments: a vendor string of 0 bytes, a count of 0.
        flac.resize(flac.size() + block.held, 0x00);
    }
    flac.resize(flac.size() + trailing, 0xFF);
    return flac;
}

// A block may claim at most 16 MiB; in a file of 240 kB a claim that large runs
// far past its end. The screen refuses every stream with a block that does, before
// anything takes room for the claim (FFmpeg would take the 16 MiB first), and
// reads a stream whose blocks all fit as before.
TEST(CommentScreen, AFlacBlockClaimingMoreThanTheFileHoldsRefusesTheStream) {
    constexpr std::uint32_t kMostABlockClaims = 0xFFFFFF;
    constexpr std::uint8_t kPadding = 1, kComments = 4, kPicture = 6;
    struct Case {
        const char* name;
        std::vector<FlacBlockBytes> blocks;
        std::size_t trailing;
        bool refused;
    } const cases[] = {
        {"comments claiming 16 MiB", {{kComments, kMostABlockClaims, 8, true}}, 240'000, true},
        {"a picture claiming 16 MiB", {{kPicture, kMostABlockClaims, 32, false}}, 240'000, true},
        {"padding claiming 16 MiB, not last", {{kPadding, kMostABlockClaims, 0, false}}, 240'000, true},
        {"a claim one byte past the end", {{kComments, 8 + 100, 8, true}}, 99, true},
        {"comments and padding that fit", {{kComments, 8, 8, false}, {kPadding, 1000, 1000, true}}, 240'000, false},
        {"a last block ending at the end", {{kComments, 8, 8, false}, {kPadding, 100, 100, true}}, 0, false},
        // Behind the last block lie audio frames, never read as block headers.
        {"frames after the last block", {{kComments, 8, 8, true}, {kComments, kMostABlockClaims, 0, false}}, 240'000,
         false},
        {"stream information alone, marked last", {}, 240'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaSource source(std::make_unique<tagio::ByteCursor>(flac_bytes(c.blocks, c.trailing)));
        larkspin::test::reset_largest_allocation();
        auto screen = screen_comments(source, format_id::kFlac);
        EXPECT_LT(larkspin::test::largest_allocation(), std::size_t{4} << 20);
        EXPECT_EQ(source.position(), 0u);
        if (c.refused) {
            ASSERT_FALSE(screen);
            EXPECT_EQ(screen.error().display(), "malformed stream: a FLAC metadata block claims more bytes than the file holds");
        } else {
            ASSERT_TRUE(screen) << screen.error().display();
            EXPECT_TRUE(screen->patches.empty());
        }
    }
}

// Patches the length of a real FLAC's comment block, or puts a picture block
// claiming 16 MiB before it, with Python.
constexpr const char* kClaimPastEnd = R"(/usr/bin/python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 4
while True:
    kind, last = data[at] & 0x7F, data[at] & 0x80
    length = int.from_bytes(data[at + 1:at + 4], "big")
    if kind == 4: break
    at += 4 + length
if sys.argv[2] == "comments":
    data[at + 1:at + 4] = b"\xff\xff\xff"
else:
    data[at:at] = bytes([6]) + b"\xff\xff\xff" + bytes(32)
open(sys.argv[1], "wb").write(data)
' )";

// Through the reader: the stream is refused with the screen's reason, not with
// the demuxer's own after it took room for the claim.
TEST(CommentScreen, AReaderRefusesARealFlacWhoseBlockClaimsPastItsEnd) {
    larkspin::test::TempDir dir;
    for (const std::string kind : {"comments", "picture"}) {
        SCOPED_TRACE(kind);
        const auto copy = dir.path() / (kind + ".flac");
        std::filesystem::copy_file(fixture("s16.flac"), copy);
        ASSERT_TRUE(larkspin::test::run_shell_in(dir.path(), std::string(kClaimPastEnd) + detail::q(copy) + " " + kind));
        auto reader = open_file(copy);
        ASSERT_FALSE(reader);
        EXPECT_NE(reader.error().display().find("claims more bytes than the file holds"), std::string::npos)
            << reader.error().display();
    }
}

}  // namespace
}  // namespace larkspin::media::ffmpeg::test
