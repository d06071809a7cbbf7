/*
 * Decodes the title and start time out of the content of a chapter frame. The tests assemble that
 * content from encoded title frames, pass it in without its own frame header, and state by a flag
 * whether the inner frames follow version 2.4 or 2.3. They cover text encodings, the walk over the
 * inner frames with its stopping points, and the length limit. The last test takes the content out
 * of a tag that mutagen wrote.
 */
#include "core/tagio/chapter_title.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes be32(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

Bytes synchsafe(std::uint32_t v) {
    return {std::uint8_t((v >> 21) & 0x7F), std::uint8_t((v >> 14) & 0x7F), std::uint8_t((v >> 7) & 0x7F),
            std::uint8_t(v & 0x7F)};
}

// `v24` picks the form of the size and must match the flag later given to the decoder. For a
// content of 5,013 bytes the size ends in 39, 21 when sync-safe but in 19, 149 as a plain number.
Bytes frame(const std::string& id, const Bytes& content, bool v24, std::uint8_t format_flags = 0) {
    Bytes out(id.begin(), id.end());
    const Bytes size = v24 ? synchsafe(static_cast<std::uint32_t>(content.size())) : be32(static_cast<std::uint32_t>(content.size()));
    out.insert(out.end(), size.begin(), size.end());
    out.push_back(0);
    out.push_back(format_flags);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The first byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte-order mark, 2 big-endian
// UTF-16, 3 UTF-8.
Bytes text_content(std::uint8_t encoding, const Bytes& text) {
    Bytes out{encoding};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Returns only the content of the chapter frame, since that is what the decoder takes. A caller
// that wants a whole frame has to add the header.
Bytes chap(const std::string& element_id, std::uint32_t start, const std::vector<Bytes>& frames) {
    Bytes out = bytes_of(element_id);
    out.push_back(0);
    // Start time, end time, then two byte offsets. An offset of all one bits means that it is not
    // used and the times apply.
    for (const std::uint32_t v : {start, start + 1000u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
        const auto b = be32(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

TEST(ChapterTitle, EncodingsAndPlainText) {
    struct Case {
        Bytes content;
        const char* title;
    };
    // The second row has text after a zero unit, which must be dropped. In the last row markup is
    // removed, the entity decoded, two spaces become one, and the byte 0xFF, never valid in UTF-8,
    // becomes U+FFFD.
    const Case cases[] = {
        {text_content(0, {'C', 'a', 'f', 0xE9}), "Caf\u00e9"},
        {text_content(1, {0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0, 'x', 0}), "Hi"},
        {text_content(1, {0xFE, 0xFF, 0, 'H', 0, 'i'}), "Hi"},
        {text_content(1, {'H', 0, 'i', 0}), "Hi"},  // no byte-order mark: little-endian
        {text_content(2, {0, 'O', 0, 'k', 0, 0}), "Ok"},
        {text_content(3, bytes_of("<b>Intro</b> &amp;  more\xFF")), "Intro & more\ufffd"},
    };
    for (const auto& c : cases) {
        const auto got = id3::chapter_title(chap("ch0", 1234, {frame("TIT2", c.content, true)}), true);
        ASSERT_TRUE(got) << c.title;
        EXPECT_EQ(*got, (id3::ChapterTitle{c.title, 1234}));
    }
}

TEST(ChapterTitle, FrameWalk) {
    const Bytes title = frame("TIT2", text_content(3, bytes_of("Second")), false);
    // Blank and foreign frames are passed over; the first non-empty title wins.
    EXPECT_EQ(id3::chapter_title(chap("c", 5, {frame("TIT2", text_content(3, bytes_of("  ")), false),
                                               frame("TXXX", text_content(3, bytes_of("x")), false), title}),
                                 false),
              (id3::ChapterTitle{"Second", 5}));
    // Compressed (2.4: 0x08) or encrypted (2.3: 0x40) titles are skipped.
    EXPECT_EQ(id3::chapter_title(chap("c", 0, {frame("TIT2", text_content(3, bytes_of("z")), true, 0x08)}), true),
              std::nullopt);
    EXPECT_EQ(id3::chapter_title(chap("c", 0, {frame("TIT2", text_content(3, bytes_of("z")), false, 0x40)}), false),
              std::nullopt);
    // Element IDs: 255 bytes before the zero byte are fine, 256 are not.
    EXPECT_TRUE(id3::chapter_title(chap(std::string(255, 'e'), 0, {title}), false));
    EXPECT_EQ(id3::chapter_title(chap(std::string(256, 'e'), 0, {title}), false), std::nullopt);
    // Too short for the times; a frame that runs past the end; a bad frame ID.
    EXPECT_EQ(id3::chapter_title(Bytes{'c', 0, 1, 2, 3}, false), std::nullopt);
    // The title frame still claims its 7 content bytes but only 6 are left. The expected result is
    // no title at all, not a shortened one.
    Bytes cut = chap("c", 0, {title});
    cut.pop_back();
    EXPECT_EQ(id3::chapter_title(cut, false), std::nullopt);
    // A good title follows the lower-case id and must not be reached: an invalid id ends the walk,
    // while a valid but foreign id such as TXXX is stepped over.
    EXPECT_EQ(id3::chapter_title(chap("c", 0, {frame("tit2", text_content(3, bytes_of("x")), false), title}), false),
              std::nullopt);
    // A 2.4 size with a top bit set is read as a plain number.
    Bytes plain_size = frame("TIT2", text_content(3, bytes_of("Big")), false);
    // Index 4 is the highest size byte, so 4 turns into 0x80000004. Had the decoder just masked
    // off the top bits, it would read 4 again and return "Big", so an empty result proves the
    // plain reading.
    plain_size[4] = 0x80;
    EXPECT_EQ(id3::chapter_title(chap("c", 0, {plain_size}), true), std::nullopt);  // runs past the end
}

// The limit applies to the finished text. Each 14-byte piece of input shrinks to the 7 characters
// "wordxy ", so 300 characters hold 42 pieces and a last "wordxy". The text is ASCII, which makes
// the byte count equal to the character count.
TEST(ChapterTitle, LongTitlesAreCutTo300Characters) {
    std::string words;
    while (words.size() < 5000) words += "word<i>xy</i> ";
    const auto got = id3::chapter_title(chap("c", 0, {frame("TIT2", text_content(3, bytes_of(words)), true)}), true);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->title.size(), 300u);
    EXPECT_EQ(got->title.substr(0, 16), "wordxy wordxy wo");
}

// A chapter written by mutagen, read back from the file's bytes.
TEST(ChapterTitle, ChapterWrittenByMutagen) {
    test::TempDir tmp;
    const auto file = tmp.path() / "chapters.id3";
    // The doubled backslash leaves the escape for Python to resolve. The output path comes in as
    // an argument, so it needs no quoting inside the script.
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3, CHAP, TIT2\n"
        "t = ID3()\n"
        "t.add(CHAP(element_id='chp1', start_time=61500, end_time=90000, sub_frames=[TIT2(encoding=1, text=['\\u00c9pisode one'])]))\n"
        "t.save(sys.argv[1], v2_version=4)\n";
    const auto script_path = tmp.path() / "make.py";
    test::write_file(script_path, Bytes(script.begin(), script.end()));
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script_path.string() + "' '" + file.string() + "'").c_str()), 0);
    const Bytes tag = test::read_file(file);
    const std::string s(tag.begin(), tag.end());
    // The element id "chp1" is in lower case, so this search finds the frame id and not the
    // element id.
    const std::size_t at = s.find("CHAP");
    ASSERT_NE(at, std::string::npos);
    // Version 2.4 sizes carry seven bits a byte, hence shifts of 21, 14 and 7. Four size bytes and
    // two flag bytes follow the id, which puts the content at `at + 10`.
    const std::uint32_t size = (std::uint32_t{tag[at + 4]} << 21) | (std::uint32_t{tag[at + 5]} << 14) |
                               (std::uint32_t{tag[at + 6]} << 7) | tag[at + 7];
    // A view into `tag`, not a copy, so `tag` has to stay alive and unchanged while it is used.
    const std::span<const std::uint8_t> body(tag.data() + at + 10, size);
    EXPECT_EQ(id3::chapter_title(body, true), (id3::ChapterTitle{"\u00c9pisode one", 61500}));
}

}  // namespace
}  // namespace larkspin
