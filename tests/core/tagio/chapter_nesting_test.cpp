/*
 * Builds ID3v2 tags byte by byte and checks which of them count as having too much chapter
 * nesting. The small builders stack up: a frame wraps a payload, a chapter wraps frames, and a tag
 * wraps frames and padding, so a row of a case table is one nested call. The same question is then
 * put to a byte vector, to files on disk and to a seekable reader, where position, read limits and
 * failing seeks matter as well. Near the end, files written by outside tools go through the path
 * check and the full tag reader, which must refuse the nested one and read the flat one.
 */
#include "core/tagio/chapter_nesting.hpp"

#include <gtest/gtest.h>


#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/media/file_source.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "core/tagio/read_id3v2_tag.hpp"
#include "support/temp_dir.hpp"
#include "support/byte_files.hpp"

namespace larkspin::tagio {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace cn = chapter_nesting;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
using test::cat;
// Spreads the value over four bytes of seven bits each, so no byte has its top bit set: 304
// becomes 0, 0, 2, 48, since 2 * 128 + 48 = 304. Bits above the 28th are dropped.
Bytes sync_safe(std::uint32_t v) {
    return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F), std::uint8_t((v >> 7) & 0x7F), std::uint8_t(v & 0x7F)};
}
Bytes be32(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

// The ten-byte header is the id, four size bytes and two flag bytes, and the size counts the
// payload alone. Version 4 stores it sync-safe, version 3 as a plain big-endian number. Below 128
// the two forms give the same bytes.
Bytes frame(std::string_view id, const Bytes& payload, int version = 4, std::uint8_t status = 0, std::uint8_t format = 0) {
    auto size = static_cast<std::uint32_t>(payload.size());
    return cat({text(id), version == 4 ? sync_safe(size) : be32(size), Bytes{status, format}, payload});
}
Bytes tit2(int version = 4) { return frame("TIT2", cat({Bytes{3}, text("Title")}), version); }
// The element id ends at its zero byte. The 16 bytes after it fill the four 32-bit time and offset
// fields, and `sub` must already be whole encoded frames, as they are appended unchanged.
Bytes chap(std::string_view element, const Bytes& sub, int version = 4, std::uint8_t format = 0) {
    return frame("CHAP", cat({text(element), Bytes{0}, Bytes(16, 0x01), sub}), version, 0, format);
}
// After the element id and its zero come the flags byte 0x03 and an entry count of 0, so `sub`
// follows directly with no child ids in between.
Bytes ctoc(std::string_view element, const Bytes& sub = {}, int version = 4) {
    return frame("CTOC", cat({text(element), Bytes{0, 0x03, 0}, sub}), version);
}
// The size field covers frames and padding but not the ten header bytes, and it is sync-safe
// whatever the version. With the default padding, a tag around one 16-byte title frame has a size
// of 32 and is 42 bytes long.
Bytes tag(const Bytes& frames, int version = 4, std::uint8_t flags = 0, std::size_t padding = 16) {
    Bytes body = cat({frames, Bytes(padding, 0)});
    return cat({text("ID3"), Bytes{std::uint8_t(version), 0, flags}, sync_safe(static_cast<std::uint32_t>(body.size())), body});
}
// A "CHAP" frame header as it might sit inside another frame's value.
Bytes chap_header(std::uint8_t format = 0, std::uint8_t size_byte = 0x10) { return cat({text("CHAP"), Bytes{0, 0, 0, size_byte, 0, format}}); }
// The given bytes become the value after the description "d" and its zero byte. Chapter headers
// placed here are text to a reader that walks frame by frame, and turn up only in a raw search of
// the bytes.
Bytes txxx_holding(const Bytes& inside) { return frame("TXXX", cat({Bytes{3}, text("d"), Bytes{0}, inside})); }
Bytes repeat(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

struct TagCase {
    const char* name;
    Bytes tag;
    bool nested;
};

// The yes answer begins at four chapters held by another chapter, and at 65 tables of contents.
// Depth adds up: a chapter in a chapter in a chapter holds two inner ones, so once gives 2 and
// stays a no, while twice gives 4 and is a yes.
TEST(ChapterNesting, TagAnalysisCases) {
    // Four bare ten-byte headers with no chapter bodies. Several rows share these bytes, so their
    // different answers come from what surrounds them: alone in a TXXX frame they are ignored, but
    // after an odd or flagged frame, or under the unsynchronisation flag, they count.
    Bytes four_headers = repeat(chap_header(), 4);
    Bytes nested_once = chap("a", chap("b", chap("c", tit2())));
    // Encoding 1, the language, a byte-order mark with an empty description, then a value with a
    // zero UTF-16 unit between x and y. The row using it has a single chapter header after this
    // frame, whose size byte 0xFF has the top bit set, which no sync-safe size may have, and still
    // expects a yes.
    Bytes utf16_comm = frame("COMM", cat({Bytes{1}, text("eng"), Bytes{0xFF, 0xFE, 0, 0}, Bytes{'x', 0, 0, 0, 'y', 0}}));
    // The two ETCO rows differ in what follows a chapter header marked as compressed. With 0x78
    // 0x9C, the usual start of a zlib stream, one such header is enough for a yes; with zeros
    // alone it is not.
    std::vector<TagCase> cases = {
        {"one chapter with a title", tag(chap("c1", tit2())), false},
        {"three chapters nesting one chapter each", tag(repeat(chap("o", chap("i", tit2())), 3)), false},
        {"four chapters nesting one chapter each", tag(repeat(chap("o", chap("i", tit2())), 4)), true},
        {"64 tables of contents", tag(repeat(ctoc("t"), 64)), false},
        {"65 tables of contents", tag(repeat(ctoc("t"), 65)), true},
        {"compressed chapter, version 4", tag(chap("c", tit2(), 4, 0x08)), true},
        {"compressed chapter, version 3", tag(chap("c", tit2(3), 3, 0x80), 3), true},
        {"version 2 tag holding CHAP", cat({text("ID3"), Bytes{2, 0, 0}, sync_safe(40), text("CHAP"), Bytes(36, 0)}), false},
        {"clean TXXX holding four chapter headers", tag(txxx_holding(four_headers)), false},
        {"same after WOAR with a zero inside", tag(cat({frame("WOAR", cat({text("ab"), Bytes{0}, text("c")})), txxx_holding(four_headers)})), true},
        {"same after a flagged frame", tag(cat({frame("TALB", cat({Bytes{3}, text("x")}), 4, 0x40), txxx_holding(four_headers)})), true},
        {"same in version 4 with unsynchronisation", tag(txxx_holding(four_headers), 4, 0x80), true},
        {"same after WXXX with a zero inside", tag(cat({frame("WXXX", cat({Bytes{0}, text("d"), Bytes{0}, text("u")})), txxx_holding(four_headers)})), false},
        {"chapter in chapter in chapter once", tag(nested_once), false},
        {"chapter in chapter in chapter twice", tag(cat({nested_once, nested_once})), true},
        {"UTF-16 COMM with an inner zero, then TXXX with a 0xFF size byte", tag(cat({utf16_comm, txxx_holding(chap_header(0, 0xFF))})), true},
        {"chapter with three stray bytes, then four headers in TXXX",
         tag(cat({chap("c", cat({tit2(), Bytes{1, 2, 3}})), txxx_holding(four_headers)})), true},
        {"unclean frame with a compressed chapter header and a zlib header",
         tag(cat({frame("ETCO", cat({chap_header(0x08), Bytes{0, 0, 0, 0x78, 0x9C}, Bytes(16, 0)}))})), true},
        {"unclean frame with a compressed chapter header and zeros", tag(frame("ETCO", cat({chap_header(0x08), Bytes(20, 0)}))), false},
    };
    for (const auto& c : cases) EXPECT_EQ(cn::tag_has_nested_chapters(c.tag), c.nested) << c.name;
}

TEST(ChapterNesting, ExtendedHeaderMakesTheTagUnclean) {
    // The version 4 extended header counts its own size field: four size bytes, one byte giving
    // the number of flag bytes and one flag byte make 6. Flag 0x40 in the tag header announces it.
    Bytes ext = cat({sync_safe(6), Bytes{1, 0}});
    Bytes frames = cat({ext, txxx_holding(repeat(chap_header(), 4))});
    EXPECT_TRUE(cn::tag_has_nested_chapters(tag(frames, 4, 0x40)));
    // The same TXXX frame without the extended header and its flag must give a no, which ties the
    // yes above to the extended header and not to the four chapter headers alone.
    EXPECT_FALSE(cn::tag_has_nested_chapters(tag(txxx_holding(repeat(chap_header(), 4)), 4, 0)));
}

// Four pairs is the smallest number of nested chapters that gives a yes, so a scan that misses
// even one of them fails the test. Each pair takes 72 bytes, which makes the tag 10 + 288 + 16 =
// 314 bytes long.
Bytes nesting_tag() { return tag(repeat(chap("o", chap("i", tit2())), 4)); }
// The version goes to each builder so that frame sizes and tag header agree. All payloads here are
// under 128 bytes, so the result differs from the version 4 tag in its version byte alone.
Bytes nesting_tag_v3() { return tag(repeat(chap("o", chap("i", tit2(3), 3), 3), 4), 3); }

using test::write_file;

using test::le32;

TEST(ChapterNesting, WholeFileScans) {
    test::TempDir dir;
    struct FileCase {
        const char* name;
        Bytes bytes;
        bool nested;
    };
    // The data chunk has an odd length, so RIFF needs one padding byte that the chunk size does
    // not count. A walk that forgets it looks for the next chunk one byte early. The tag itself
    // starts at offset 100,054 of the finished file.
    Bytes wav_chunks = cat({text("fmt "), le32(16), Bytes(16, 1), text("data"), le32(100'001), Bytes(100'001, 0x11), Bytes{0},
                            text("id3 "), le32(static_cast<std::uint32_t>(nesting_tag().size())), nesting_tag()});
    // The tag starts at 4 + 8 + 200,000 = 200,012. The row without the marker puts its tag at the
    // same offset, so the eight marker bytes alone decide between the two answers.
    Bytes far_tag_after_ape = cat({text("junk"), text("APETAGEX"), Bytes(200'000, 0x22), nesting_tag()});
    // In the last two rows the first tag is 42 bytes long, so the second one starts at 8,042, past
    // 4 KiB yet still found, or at 70,042, where it must be ignored. Zeros at the front of a file
    // do not stop the search: a tag behind 100,000 of them is found.
    std::vector<FileCase> cases = {
        {"100 KB of zeros, then a nesting version 3 tag", cat({Bytes(100'000, 0), nesting_tag_v3()}), true},
        {"100 KB of zeros, then a clean tag", cat({Bytes(100'000, 0), tag(chap("c", tit2()))}), false},
        {"WAV with a nesting id3 chunk beyond 64 KiB after an odd chunk",
         cat({text("RIFF"), le32(static_cast<std::uint32_t>(wav_chunks.size() + 4)), text("WAVE"), wav_chunks}), true},
        {"APE tag marker lifts the look-ahead limit", far_tag_after_ape, true},
        {"without the APE marker a far tag is not looked at", cat({text("junk"), Bytes(200'008, 0x22), nesting_tag()}), false},
        {"a tag past the look-ahead limit but inside the window is looked at",
         cat({tag(tit2()), Bytes(8'000, 0x22), nesting_tag()}), true},
        {"a tag beyond the window after the first tag is not", cat({tag(tit2()), Bytes(70'000, 0x22), nesting_tag()}), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto path = dir.path() / ("f" + std::to_string(i));
        write_file(path, cases[i].bytes);
        EXPECT_EQ(cn::path_has_nested_chapters(path), cases[i].nested) << cases[i].name;
    }
    // A file that cannot be opened answers no, unlike a source whose seeks fail, which answers
    // yes.
    EXPECT_FALSE(cn::path_has_nested_chapters(dir.path() / "missing"));
}

// A source of zero bytes of any length, without memory behind it.
class ZeroSource final : public media::ReadSeek {
public:
    explicit ZeroSource(std::uint64_t length) : length_(length) {}
    // The inner minimum keeps the subtraction from wrapping when the position is past the end. At
    // or past the end the read succeeds with 0 bytes and reports no error.
    media::Result<std::size_t> read(std::span<std::uint8_t> b) override {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(b.size(), length_ - std::min(pos_, length_)));
        std::fill_n(b.begin(), n, 0);
        pos_ += n;
        return n;
    }
    // The new position is not held to the length, so a seek past the end succeeds and the next
    // read returns 0 bytes.
    media::Result<std::uint64_t> seek(media::Whence w, std::int64_t off) override {
        if (fail_seeks_) return tl::unexpected(media::Error::io(media::IoKind::Other, "seek refused"));
        pos_ = static_cast<std::uint64_t>((w == media::Whence::Start ? 0 : w == media::Whence::End ? std::int64_t(length_) : std::int64_t(pos_)) + off);
        return pos_;
    }
    // Public so that a test can turn it on between two scans of one source. Reads go on working
    // while it is set.
    bool fail_seeks_ = false;

private:
    std::uint64_t length_;
    std::uint64_t pos_ = 0;
};

TEST(ChapterNesting, ReadBudgetAndSeekFailuresAnswerYes) {
    // One GiB and 64 KiB of zeros. There is no tag in it, yet the expected answer is yes: a scan
    // that runs out of its read budget must not claim that it found no nesting.
    ZeroSource big(1'073'741'824ull + 65'536);
    EXPECT_TRUE(cn::reader_has_nested_chapters(big));
    ZeroSource small(100'000);
    EXPECT_FALSE(cn::reader_has_nested_chapters(small));
    // This source has just answered no, so the refused seeks are the one thing that can turn the
    // answer into a yes.
    small.fail_seeks_ = true;
    EXPECT_TRUE(cn::reader_has_nested_chapters(small));
}

TEST(ChapterNesting, ReaderScanStartsAtAndReturnsToItsPosition) {
    // The second tag starts at 314 + 5,000 = 5,314, beyond 4 KiB from either starting point, and
    // its one chapter nests nothing.
    Bytes bytes = cat({nesting_tag(), Bytes(5000, 0x33), tag(chap("c", tit2()))});
    ByteCursor cursor(bytes);
    ASSERT_TRUE(cursor.seek(media::Whence::Start, 1));
    // From offset 1 the nesting tag's marker is gone; the scan looks only within 4 KiB.
    EXPECT_FALSE(cn::reader_has_nested_chapters(cursor));
    // Seeking by 0 from the current place reports the position without moving it. The 1 shows that
    // the scan went back to where it began, not to the start of the source.
    EXPECT_EQ(*cursor.seek(media::Whence::Current, 0), 1u);
    ASSERT_TRUE(cursor.seek(media::Whence::Start, 0));
    EXPECT_TRUE(cn::reader_has_nested_chapters(cursor));
    EXPECT_EQ(*cursor.seek(media::Whence::Current, 0), 0u);
}

// An MP3 from ffmpeg with chapter frames written by mutagen, the way real tools
// write them.
std::filesystem::path mutagen_fixture(const std::filesystem::path& dir, const char* name, int inner_chapters) {
    auto mp3 = dir / name;
    std::string make = "ffmpeg -v error -f lavfi -i sine=d=0.2 -c:a libmp3lame -y '" + mp3.string() + "'";
    // An empty path tells the caller that a tool failed; the test asserts on it before using the
    // file.
    if (std::system(make.c_str()) != 0) return {};
    // Both files get four outer chapters, and `inner_chapters` sets how many of them hold a
    // further chapter. The element ids differ because mutagen keys chapter frames by that id, and
    // a repeated one would replace the earlier chapter.
    std::string script = "from mutagen.id3 import ID3, CHAP, TIT2\n"
                         "t = ID3()\n"
                         "for i in range(4):\n"
                         "    sub = [TIT2(encoding=3, text=['x'])]\n"
                         "    if i < " + std::to_string(inner_chapters) + ":\n"
                         "        sub = [CHAP(element_id='in%d' % i, start_time=0, end_time=1, sub_frames=sub)]\n"
                         "    t.add(CHAP(element_id='ch%d' % i, start_time=0, end_time=100, sub_frames=sub))\n"
                         "t.add(TIT2(encoding=3, text=['Title']))\n"
                         "t.save('" + mp3.string() + "', v2_version=4)\n";
    auto py = dir / (std::string(name) + ".py");
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before Python starts.
    std::ofstream(py) << script;
    if (std::system(("/usr/bin/python3 '" + py.string() + "'").c_str()) != 0) return {};
    return mp3;
}

TEST(ChapterNesting, MutagenWrittenChapters) {
    test::TempDir dir;
    auto nested = mutagen_fixture(dir.path(), "nested.mp3", 4);
    auto flat = mutagen_fixture(dir.path(), "flat.mp3", 0);
    ASSERT_FALSE(nested.empty());
    ASSERT_FALSE(flat.empty());
    EXPECT_TRUE(cn::path_has_nested_chapters(nested));
    EXPECT_FALSE(cn::path_has_nested_chapters(flat));

    auto file = media::FileSource::open(nested.string());
    ASSERT_TRUE(file);
    auto refused = read_id3v2_tag(**file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Id3v2TagError::Kind::Nested);
    EXPECT_EQ(refused.error().text, NestedChapters::kText);
    // Pins the length of the message, so a change to its wording that alters the length has to be
    // made here too.
    EXPECT_EQ(NestedChapters::kText.size(), 95u);

    auto clean = media::FileSource::open(flat.string());
    ASSERT_TRUE(clean);
    auto read = read_id3v2_tag(**clean);
    ASSERT_TRUE(read) << read.error().text;
    bool has_title = false;
    // Looks through all frames because their order is not part of the check. The titles inside the
    // chapters are "x", so only the tag's own title can match.
    for (const auto& t : read->frames.tags) has_title |= t.key == "TIT2" && t.value == "Title";
    EXPECT_TRUE(has_title);
}

// Two bytes are fewer than the three-letter marker. The reader must report this as a missing tag
// and not as a read or parse error.
TEST(ChapterNesting, ReadTagOnAShortSourceIsNoTag) {
    ByteCursor two(Bytes{'I', 'D'});
    auto r = read_id3v2_tag(two);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Id3v2TagError::Kind::NoTag);
    EXPECT_EQ(r.error().text, "no ID3v2 tag here");
}

}  // namespace
}  // namespace larkspin::tagio
