// Opening a file's tags for the scan: the chapter refusal, the patched re-read of
// legacy text in frames that claim UTF-8, the text repair, the APE completion,
// and the same over an open reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/media/file_source.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

// Gives an absent field a visible text, so a failed comparison tells it apart from a field that is
// present but empty.
std::string text_of(const Tag& tag, ItemField field) {
    auto text = tag.text(field);
    return text ? std::string(*text) : std::string("<none>");
}

TEST(ReadTagged, NestedChaptersAreRefusedBeforeAnyParsing) {
    const fs::path file = fixtures::tagged_fixtures() / "nested.mp3";
    auto read = read_tagged_file(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(),
              "refusing to read the ID3v2 tags: their chapter frames nest, or they could not be looked through");
    // The form that reads from an open source has to refuse with the same sentence as the one that
    // takes a path.
    auto source = media::FileSource::open(file.string());
    ASSERT_TRUE(source);
    auto from_reader = read_tagged_reader(**source, "nested.mp3");
    ASSERT_FALSE(from_reader);
    EXPECT_EQ(from_reader.error(), tagio::NestedChapters::kText);
}

// The frames claim UTF-8 but hold GBK bytes. The title and artist must come out as Chinese while
// the plain ASCII album stays as it is.
TEST(ReadTagged, GbkTextInAUtf8FrameReadsAsChinese) {
    const fs::path file = fixtures::tagged_fixtures() / "gbk_utf8.mp3";
    auto read = read_tagged_file(file);
    ASSERT_TRUE(read) << read.error();
    const Tag& tag = *read->primary_tag();
    EXPECT_EQ(text_of(tag, ItemField::TrackTitle), "中文歌曲的标题");
    EXPECT_EQ(text_of(tag, ItemField::TrackArtist), "王菲");
    EXPECT_EQ(text_of(tag, ItemField::AlbumTitle), "Album");

    auto source = media::FileSource::open(file.string());
    ASSERT_TRUE(source);
    // Moves the source away from its start on purpose: the reader form has to find the tags
    // wherever the position was left by earlier reads.
    ASSERT_TRUE((*source)->seek(media::Whence::Start, 17));
    auto from_reader = read_tagged_reader(**source, "gbk_utf8.mp3");
    ASSERT_TRUE(from_reader) << from_reader.error();
    EXPECT_EQ(text_of(*from_reader->primary_tag(), ItemField::TrackTitle), "中文歌曲的标题");
}

// One Latin-1 frame holds GBK bytes and another ordinary text. The repair may change only the
// first, so the artist has to remain "Alice".
TEST(ReadTagged, GbkTextInALatin1FrameIsRepairedWithoutTheRetry) {
    auto read = read_tagged_file(fixtures::tagged_fixtures() / "gbk_latin1.mp3");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(text_of(*read->primary_tag(), ItemField::TrackTitle), "中文歌曲的标题");
    EXPECT_EQ(text_of(*read->primary_tag(), ItemField::TrackArtist), "Alice");
}

// Checks what the completion adds from the APE tag for both formats, and that the form over an
// open source returns no pictures for the same files.
TEST(ReadTagged, ApeAndWavPackGetCoverArtAndRatingFromTheirApeTag) {
    for (const char* name : {"song.ape", "song.wv"}) {
        auto read = read_tagged_file(fixtures::tagged_fixtures() / name);
        ASSERT_TRUE(read) << name << ": " << read.error();
        const Tag& tag = *read->primary_tag();
        ASSERT_EQ(tag.pictures.size(), 1u) << name;
        EXPECT_EQ(tag.pictures[0].type, kFrontCover);
        // An APE cover item stores a file name, a zero byte and then the image. The name has to
        // become the description, and the size and the 'P' at index 1 show that the data begins at
        // the image itself, not at the name.
        EXPECT_EQ(tag.pictures[0].description, "cover.png");
        EXPECT_EQ(tag.pictures[0].data.size(), 67u);
        EXPECT_EQ(tag.pictures[0].data[1], 'P');
        EXPECT_EQ(text_of(tag, ItemField::Popularimeter), "3");
        // The reader over an open file leaves the completion out.
        auto source = media::FileSource::open((fixtures::tagged_fixtures() / name).string());
        ASSERT_TRUE(source);
        auto from_reader = read_tagged_reader(**source, name);
        ASSERT_TRUE(from_reader) << from_reader.error();
        EXPECT_TRUE(from_reader->primary_tag()->pictures.empty());
    }
}

TEST(ReadTagged, PlainFilesReadAsTheTagReaderSeesThem) {
    auto read = read_tagged_file(fixtures::tagged_fixtures() / "song.mp3");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(text_of(*read->primary_tag(), ItemField::TrackTitle), "Title");
    EXPECT_EQ(read->primary_tag()->pictures.size(), 1u);
}

// A FLAC file that breaks off is reported with the sentence of the first read; no later attempt
// may replace it with its own error.
TEST(ReadTagged, ErrorsAreTheFirstAttemptsSentence) {
    const fs::path dir = fixtures::tagged_fixtures();
    auto truncated = read_tagged_file(dir / "truncated.flac");
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), "the file could not be read as FLAC");
}

// A path whose bytes cannot be looked through for chapter frames (no such file,
// or a folder) gets the refusal before any tag reader is asked.
TEST(ReadTagged, APathThatCannotBeLookedThroughIsRefused) {
    // The two names take different ways to the same refusal: missing.mp3 does not exist, and
    // folder.mp3 is a directory whose name looks like a music file.
    const fs::path dir = fixtures::tagged_fixtures();
    for (const char* name : {"missing.mp3", "folder.mp3"}) {
        auto read = read_tagged_file(dir / name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), tagio::NestedChapters::kText) << name;
    }
}

}  // namespace
}  // namespace larkspin::scanner::extract
