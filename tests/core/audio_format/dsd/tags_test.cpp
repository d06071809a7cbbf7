/*
 * Checks how title, artist, numbers and rating are read from DSF and DSDIFF files. The tests build
 * tags and chunks byte by byte, write them to a temporary file and read them back through the
 * public reader, while the number parsers and the two DSDIFF text readers are also called
 * directly. The cases fix which source wins when several give a value, what counts as blank, and
 * that damaged tags lead to empty or partial results instead of errors.
 */
#include "core/audio_format/dsd/tags.hpp"

#include <gtest/gtest.h>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/audio_format/dsd/metadata.hpp"
#include "core/media/file_source.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::dsd {
namespace {

namespace files = test::dsd_files;

class DsdTagsTest : public ::testing::Test {
protected:
    std::unique_ptr<media::FileSource> open(const files::Bytes& bytes) {
        const auto path = dir_.path() / ("t" + std::to_string(counter_++));
        files::write(path, bytes);
        return std::move(*media::FileSource::open(path.string()));
    }
    test::TempDir dir_;
    int counter_ = 0;
};

TEST(DsdTagValues, YearAndIndexTexts) {
    struct Year {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Leading zeros are dropped before the sign is read, so "0-5" gives -5, and "0000" has nothing
    // left. The remaining text must be a number throughout, which rules out "20x4", and must fit
    // 32 bits, which rules out the last entry.
    const Year years[] = {{"0000", {}}, {"02024", 2024}, {"2024", 2024}, {"", {}}, {"+1999", 1999},
                          {"-12", -12}, {"20x4", {}},    {"0-5", -5},    {"99999999999", {}}};
    for (const auto& y : years) EXPECT_EQ(metadata::parse_year(y.text), y.value) << y.text;

    struct Index {
        // A std::string because one case contains a NUL byte: built with an explicit length of 3,
        // it keeps '5', NUL and '8'. The number ends at the NUL just as it ends at a slash.
        std::string text;
        std::optional<std::uint32_t> value;
    };
    const Index indexes[] = {{"3/12", 3}, {"/12", {}}, {"7", 7}, {"+4/9", 4}, {std::string("5\0" "8", 3), 5},
                             {"x/2", {}}, {"-1", {}},  {"", {}}, {"4294967296", {}}};
    for (const auto& i : indexes) EXPECT_EQ(metadata::parse_index(i.text), i.value) << i.text;
}

TEST_F(DsdTagsTest, DsfTagAtTheMetadataPointer) {
    files::Dsf f;
    f.data.assign(8192, 0x69);
    // The first byte of each text frame is the encoding, and 0 means Latin-1. That is why the
    // single byte 0xA0 is a no-break space here.
    f.id3 = files::id3_frames({
        {"TIT2", files::Bytes{0, 'T', 'i', 't', 'l', 'e', ' '}},
        {"TPE1", files::Bytes{0, 'A', 'r', 't'}},
        {"TALB", files::Bytes{0, 'A', 'l', 'b'}},
        {"TCON", files::Bytes{0, 'J', 'a', 'z', 'z'}},
        {"TPE2", files::Bytes{0, ' ', 0xA0, ' '}},            // a no-break space is white space too
        {"TCOM", files::Bytes{0, 0xA0, ' ', 'C', 'o', 'm', ' '}},
        {"TYER", files::Bytes{0, '0', '2', '0', '2', '4'}},
        {"TRCK", files::Bytes{0, '3', '/', '1', '2'}},
        {"TPOS", files::Bytes{0, '/', '2'}},
        {"POPM", files::popm("someone@example.org", 200)},
        {"POPM", files::popm("", 0)},
        {"POPM", files::popm("", 128)},
    });
    // The second argument tells the reader the container: false for DSF, true for DSDIFF.
    auto tags = read_file_tags(*open(files::build(f)), false);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "Title ");  // as stored
    EXPECT_EQ(tags->artist, "Art");
    EXPECT_EQ(tags->album, "Alb");
    EXPECT_EQ(tags->genre, "Jazz");
    EXPECT_EQ(tags->album_artist, std::nullopt);  // blank
    // Unlike the title, the composer loses the white space at both ends, including the no-break
    // space.
    EXPECT_EQ(tags->composer, "Com");
    EXPECT_EQ(tags->year, 2024);
    EXPECT_EQ(tags->track_number, 3u);
    // "/2" has a total but no number before the slash, so the field stays unset and the other tags
    // are unaffected.
    EXPECT_EQ(tags->disc_number, std::nullopt);
    EXPECT_EQ(tags->rating, 128);  // the first non-zero rating without an e-mail

    files::Dsf other = f;
    // With no rating free of an e-mail address, the first non-zero one that has an address is
    // taken, so 0 is passed over and 64 is used.
    other.id3 = files::id3_frames({{"POPM", files::popm("a@b", 0)}, {"POPM", files::popm("c@d", 64)}});
    EXPECT_EQ(read_file_tags(*open(files::build(other)), false)->rating, 64);

    // No pointer: empty tags. A damaged tag: empty tags, never an error.
    files::Dsf none;
    none.data.assign(8192, 0x69);
    EXPECT_EQ(read_file_tags(*open(files::build(none)), false).value(), DsdTags{});
    files::Dsf broken = none;
    // The bytes are shaped like a tag header but start with ID4.
    broken.id3 = files::Bytes{'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0};  // no tag where the pointer points
    EXPECT_EQ(read_file_tags(*open(files::build(broken)), false).value(), DsdTags{});
}

TEST_F(DsdTagsTest, DsdiffCommentsEditedMasterAndId3) {
    files::Dff f;
    f.data.assign(64, 0x69);
    // The first three comments are empty, blank and not valid UTF-8, so the fourth becomes the
    // title, trimmed at both ends. The second COMT chunk does not replace it.
    f.before_audio.push_back({"COMT", files::comments({"", "  ", "\xFF\xFE", " First real comment "})});
    f.before_audio.push_back({"COMT", files::comments({"Second"})});
    files::Bytes diin;
    files::put_chunk(diin, "DIAR", files::counted_text(" Master Artist"));  // odd: padded
    // A blank text counts as no title, so the one from the comments stands.
    files::put_chunk(diin, "DITI", files::counted_text("   "));
    f.before_audio.push_back({"DIIN", diin});
    // This tag has neither title nor artist, so those from the chunks survive while album and
    // track number are added.
    f.after_audio.push_back({"ID3 ", files::id3_tag({{"TALB", "Album"}, {"TRCK", "9"}})});
    auto tags = read_file_tags(*open(files::build(f)), true);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->title, "First real comment");
    EXPECT_EQ(tags->artist, "Master Artist");
    EXPECT_EQ(tags->album, "Album");
    EXPECT_EQ(tags->track_number, 9u);

    // The ID3 values replace what the chunks gave.
    files::Dff g = f;
    g.after_audio = {{"ID3 ", files::id3_tag({{"TIT2", "Tag Title"}, {"TPE1", "Tag Artist"}})}};
    tags = read_file_tags(*open(files::build(g)), true);
    EXPECT_EQ(tags->title, "Tag Title");
    EXPECT_EQ(tags->artist, "Tag Artist");

    // Not a DSD form: empty tags; a file cut inside a chunk header: what was found.
    auto riff = files::build(f);
    // Byte 12 follows the four-byte FRM8 id and its eight-byte size, so this changes the form type
    // from "DSD " to "XSD ".
    riff[12] = 'X';
    EXPECT_EQ(read_file_tags(*open(riff), true).value(), DsdTags{});
    auto cut = files::build(f);
    cut.resize(cut.size() - 5);
    EXPECT_EQ(read_file_tags(*open(cut), true)->title, "First real comment");
}

TEST_F(DsdTagsTest, CountedTextAndCommentEdges) {
    auto text = [&](const files::Bytes& body, std::uint64_t size) { return read_counted_text(*open(body), size); };
    // The size covers the four-byte count and the three characters. The count says how long the
    // text is, so the size may be larger, as in the next line, where 10 bytes are stored and 13
    // are given.
    EXPECT_EQ(text(files::counted_text(" x "), 7), "x");
    EXPECT_EQ(text(files::counted_text("\u00a0x\u3000"), 13), "x");  // Unicode white space at the ends
    EXPECT_EQ(text(files::counted_text("\u2003"), 7), std::nullopt);
    EXPECT_EQ(text(files::counted_text("x"), 1), std::nullopt);  // chunk too small
    EXPECT_EQ(text(files::counted_text("x"), 3), std::nullopt);  // too small for the four-byte count
    EXPECT_EQ(text(files::counted_text(""), 4), std::nullopt);
    // The count promises 9 bytes, but the chunk has only one after it.
    EXPECT_EQ(text(files::Bytes{0, 0, 0, 9, 'a'}, 5), std::nullopt);  // cut short
    // One byte cannot even hold the two-byte number of comments.
    EXPECT_EQ(read_dff_comment(*open(files::comments({"a"})), 1), std::nullopt);
    EXPECT_EQ(read_dff_comment(*open(files::comments({"", "b"})), 40), "b");
}

}  // namespace
}  // namespace larkspin::dsd
