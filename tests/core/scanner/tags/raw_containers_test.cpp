// The containers read with our own header parsers and TagLib's ID3v2 reader:
// raw AAC with a leading tag, DSF with its tag at the end, DSDIFF with an
// "ID3 " chunk. And the text TagLib hands over for odd frames.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace fs = std::filesystem;
namespace dsd_files = larkspin::test::dsd_files;
using Bytes = dsd_files::Bytes;

// Builds one ID3v2.4 frame: the four-character id, the body size, two zero flag bytes, then the
// body, whose first byte is the text encoding. The size is spread over four bytes of seven bits
// each, so the high bit stays clear: a 10-byte body gives 0, 0, 0, 10 and a 200-byte body gives 0,
// 0, 1, 72 (128 + 72).
Bytes raw_frame(const std::string& id, const std::string& body) {
    Bytes out(id.begin(), id.end());
    const auto n = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {std::uint8_t((n >> 21) & 0x7F), std::uint8_t((n >> 14) & 0x7F), std::uint8_t((n >> 7) & 0x7F),
                           std::uint8_t(n & 0x7F), 0, 0});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Puts the 10-byte ID3v2.4 header before two frames and ten zero bytes of padding. The size in the
// header counts the frames and the padding but not the header itself: 20 + 69 + 10 = 99 here.
Bytes raw_tag() {
    // The encoding byte is a literal of its own because a hex escape takes in every hex digit
    // after it: "\x03D" would be the single character 0x3D.
    Bytes frames = raw_frame("TIT2", std::string("\x03") + "DSD Title");
    // The length of 23 (encoding byte, 21 characters, zero byte) keeps the zero that separates
    // description from value; without it the string would end before that zero.
    Bytes txxx = raw_frame("TXXX", std::string("\x03MusicBrainz Artist Id\0", 23) + "0383dadf-2a4e-4d10-a46a-e9e041da8eb3");
    frames.insert(frames.end(), txxx.begin(), txxx.end());
    frames.resize(frames.size() + 10, 0);
    const auto n = static_cast<std::uint32_t>(frames.size());
    Bytes out{'I', 'D', '3', 4, 0, 0, std::uint8_t((n >> 21) & 0x7F), std::uint8_t((n >> 14) & 0x7F),
              std::uint8_t((n >> 7) & 0x7F), std::uint8_t(n & 0x7F)};
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// An ASSERT that fails here leaves only this helper; the calling test goes on with its next file.
void expect_dsd_read(const fs::path& file, const char* type_name) {
    auto read = read_path(file, ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, FileType::Custom);
    EXPECT_EQ(read->custom_type_name, type_name);
    EXPECT_EQ(read->properties.sample_rate, 2'822'400u);
    EXPECT_EQ(read->properties.channels, 2);
    EXPECT_EQ(read->properties.bit_depth, 1);
    // 2 x 28,224 bytes: 225,792 one-bit samples per channel, 80 ms.
    EXPECT_EQ(read->properties.duration_ms, 80u);
    const Tag* tag = read->primary_or_first_tag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->kind, TagKind::Id3v2);
    EXPECT_EQ(tag->text(ItemField::TrackTitle), "DSD Title");
    EXPECT_EQ(tag->text(ItemField::MusicBrainzArtistId), "0383dadf-2a4e-4d10-a46a-e9e041da8eb3");
}

TEST(RawContainers, DsfAndDsdiffTagsAndProperties) {
    larkspin::test::TempDir dir;
    dsd_files::Dsf dsf;
    dsf.data = Bytes(2 * 28224, 0x69);
    // Two blocks of this size make up the data exactly, one per channel, so no block is partly
    // filled.
    dsf.block_size = 28224;
    dsf.id3 = raw_tag();
    dsd_files::write(dir.path() / "a.dsf", dsd_files::build(dsf));
    expect_dsd_read(dir.path() / "a.dsf", "DSF");

    dsd_files::Dff dff;
    dff.data = Bytes(2 * 28224, 0x69);
    // The trailing space belongs to the chunk id, which is four characters long.
    dff.after_audio.push_back({"ID3 ", raw_tag()});
    dsd_files::write(dir.path() / "a.dff", dsd_files::build(dff));
    expect_dsd_read(dir.path() / "a.dff", "DSDIFF");

    // No tag: the properties alone.
    dsf.id3.clear();
    // Only the tag was emptied, so the audio and its 80 ms are still those of a.dsf.
    dsd_files::write(dir.path() / "bare.dsf", dsd_files::build(dsf));
    auto bare = read_path(dir.path() / "bare.dsf", ReadMode::BestAttempt);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_TRUE(bare->tags.empty());
    EXPECT_EQ(bare->properties.duration_ms, 80u);
}

TEST(RawContainers, RawAacWithALeadingTag) {
    auto read = read_path(fixtures::tagged_fixtures() / "song.aac", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, FileType::Aac);
    EXPECT_EQ(read->primary_tag()->text(ItemField::TrackTitle), "AAC Title");
    EXPECT_EQ(read->properties.sample_rate, 44100u);
    EXPECT_EQ(read->properties.channels, 2);
    // An AAC frame of 1,024 samples lasts about 23 ms at 44.1 kHz, so the margin allows for two
    // frames more or less.
    EXPECT_NEAR(static_cast<double>(read->properties.duration_ms), 1000.0, 60.0);
}

// Takes the sequence length from the high bits of the lead byte and wants 10xxxxxx in each byte
// after it. C3 A9 passes as one sequence of two; a stray A9 has no lead pattern, gets length 0 and
// fails. Empty text passes.
bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The length is checked before the inner loop, which keeps text[i + k] inside the string
        // when the last sequence is cut.
        if (len == 0 || i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

TEST(RawContainers, OddFrameTextComesOutAsUtf8) {
    auto read = read_path(fixtures::tagged_fixtures() / "odd_text.mp3", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    const Tag& tag = *read->primary_tag();
    const TagItem* odd = tag.first_with_key("TXXX:odd");
    ASSERT_NE(odd, nullptr);
    const std::string& text = std::get<ItemText>(odd->value).text;
    EXPECT_TRUE(valid_utf8(text)) << text;
    // TagLib drops a user text it cannot decode; the item itself stays.
    EXPECT_TRUE(text.empty() || text.rfind("bad ", 0) == 0) << text;
    // A 2 MB title frame is read whole; limits belong to the fields that store it.
    EXPECT_EQ(tag.text(ItemField::TrackTitle)->size(), 2'000'000u);
}

TEST(RawContainers, UnreadableFileGivesTheSystemsReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    larkspin::test::TempDir dir;
    const fs::path file = dir.path() / "locked.mp3";
    // The permissions are taken from a copy, so the shared fixture stays readable for the other
    // tests.
    fs::copy_file(fixtures::tagged_fixtures() / "song.mp3", file);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    auto read = read_path(file, ReadMode::BestAttempt);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("could not open the file"), std::string::npos) << read.error();
}

}  // namespace
}  // namespace larkspin::scanner::tags
