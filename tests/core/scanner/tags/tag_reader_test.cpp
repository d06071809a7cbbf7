// The tag reader over real files of every container it knows: the file type from
// the content, the tags in file order with their generic fields and keys, the
// pictures and the stream properties; and clear errors for files it cannot read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/media/file_source.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "core/scanner/tagged_fixtures.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace fs = std::filesystem;

std::string text_of(const Tag& tag, ItemField field) {
    auto text = tag.text(field);
    return text ? std::string(*text) : std::string("<none>");
}

// One row of the table below: the file to read and what its primary tag must answer. The field is
// looked up first, then the item's key and text are compared, so a row checks the mapping from
// container key to generic field as well as the value.
struct FormatCase {
    const char* file;
    FileType type;
    TagKind primary;
    ItemField field;       // one generic field the fixture sets
    const char* key;       // the key that field's item carries
    const char* value;
    std::size_t pictures;  // pictures in the primary tag
};

// Holds no state; it only gives the parameterised test its row type.
class TagReaderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TagReaderFormats, ReadsTypeFieldsPicturesAndProperties) {
    const FormatCase& c = GetParam();
    const fs::path dir = test::tagged_fixtures();
    auto read = read_path(dir / c.file, ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, c.type);
    const Tag* primary = read->primary_tag();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->kind, c.primary);
    // The item is fetched besides its text because only the item carries the container's own key.
    const TagItem* item = primary->first(c.field);
    ASSERT_NE(item, nullptr) << c.key;
    EXPECT_EQ(item->key, c.key);
    EXPECT_EQ(text_of(*primary, c.field), c.value);
    EXPECT_EQ(primary->pictures.size(), c.pictures);
    // One second of 44.1 kHz stereo in every container (Speex: 16 kHz mono).
    EXPECT_NEAR(static_cast<double>(read->properties.duration_ms), 1000.0, 80.0);
    // Only their presence is checked here, since the rate and channel count are not the same in
    // every container.
    ASSERT_TRUE(read->properties.sample_rate.has_value());
    ASSERT_TRUE(read->properties.channels.has_value());
}

// Each row becomes a test of its own. The spaces in "  The Band  " and " Am " are deliberate
// expectations: the reader hands text over untrimmed, and a change that trims it fails here. The
// same generic field appears under different keys, such as TPE2, ALBUMARTIST, aART and Album
// Artist.
INSTANTIATE_TEST_SUITE_P(
    Containers, TagReaderFormats,
    ::testing::Values(
        FormatCase{"song.mp3", FileType::Mpeg, TagKind::Id3v2, ItemField::AlbumArtist, "TPE2", "  The Band  ", 1},
        FormatCase{"song23.mp3", FileType::Mpeg, TagKind::Id3v2, ItemField::InitialKey, "TKEY", " Am ", 1},
        FormatCase{"song.flac", FileType::Flac, TagKind::VorbisComments, ItemField::AlbumArtist, "ALBUMARTIST", "The Band", 1},
        FormatCase{"song.m4a", FileType::Mp4, TagKind::Mp4Ilst, ItemField::AlbumArtist, "aART", "The Band", 1},
        FormatCase{"song.ogg", FileType::Vorbis, TagKind::VorbisComments, ItemField::AlbumArtist, "ALBUMARTIST", "The Band", 1},
        FormatCase{"song.opus", FileType::Opus, TagKind::VorbisComments, ItemField::TrackArtist, "ARTIST", "Alice", 0},
        FormatCase{"song.wav", FileType::Wav, TagKind::Id3v2, ItemField::AlbumArtist, "TPE2", "The Band", 0},
        FormatCase{"song.aiff", FileType::Aiff, TagKind::Id3v2, ItemField::InitialKey, "TKEY", "C", 0},
        // The reader leaves APE cover art to the scan's own APE completion.
        FormatCase{"song.wv", FileType::WavPack, TagKind::Ape, ItemField::AlbumArtist, "Album Artist", "The Band", 0},
        FormatCase{"song.ape", FileType::Ape, TagKind::Ape, ItemField::AlbumArtist, "Album Artist", "The Band", 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "song.mp3"
        // becomes "song_mp3". Names must also be unique: a second row for the same file would need
        // another naming rule.
        std::string name = info.param.file;
        for (auto& ch : name) {
            if (ch == '.') ch = '_';
        }
        return name;
    });

TEST(TagReader, Id3v2FramesKeepTheirKeysAndPopmIsBinary) {
    auto read = read_path(test::tagged_fixtures() / "song.mp3", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    const Tag& tag = *read->primary_tag();
    // Several values arrive as one text joined by zero bytes. The length of 9 is 5 + 1 + 3;
    // without it the expected string would stop at "Alice".
    EXPECT_EQ(text_of(tag, ItemField::TrackArtists), std::string("Alice\0Bob", 9));
    EXPECT_EQ(tag.first(ItemField::TrackArtists)->key, "TXXX:ARTISTS");
    EXPECT_EQ(text_of(tag, ItemField::MusicBrainzArtistId), "0383dadf-2a4e-4d10-a46a-e9e041da8eb3");
    EXPECT_EQ(text_of(tag, ItemField::MusicBrainzReleaseArtistId), "a74b1b7f-71a5-4011-9441-d0b5e4122711");
    EXPECT_EQ(text_of(tag, ItemField::ReplayGainTrackGain), "-6.50 dB");
    EXPECT_EQ(text_of(tag, ItemField::FlagCompilation), "1");
    // ID3v2 keeps number and total in one TRCK frame, in the form "3/12"; the reader answers them
    // as two fields.
    EXPECT_EQ(text_of(tag, ItemField::TrackNumber), "3");
    EXPECT_EQ(text_of(tag, ItemField::TrackTotal), "12");
    EXPECT_EQ(text_of(tag, ItemField::Comment), "nice");
    // The lookup is written in lower case while the keys carry an upper-case "TXXX:", so it must
    // ignore case. A frame with no generic field is kept under Unknown, not dropped.
    const TagItem* rip = tag.first_with_key("txxx:rip source");
    ASSERT_NE(rip, nullptr);
    EXPECT_EQ(rip->field, ItemField::Unknown);

    const TagItem* popm = tag.first(ItemField::Popularimeter);
    ASSERT_NE(popm, nullptr);
    EXPECT_EQ(popm->key, "POPM");
    // The bytes are the POPM frame body: an empty address, which is just its closing zero, then
    // the rating 196, then the play counter 5 as four bytes with the highest first.
    EXPECT_EQ(std::get<ItemBinary>(popm->value), (ItemBinary{0, 196, 0, 0, 0, 5}));

    ASSERT_EQ(tag.pictures.size(), 1u);
    EXPECT_EQ(tag.pictures[0].type, kFrontCover);
    EXPECT_EQ(tag.pictures[0].mime, "image/png");
    EXPECT_EQ(tag.pictures[0].description, "front");
    // The size is that of the image alone; MIME type and description have been split off into
    // their own members.
    EXPECT_EQ(tag.pictures[0].data.size(), 67u);
}

TEST(TagReader, PopmWithEmailKeepsTheAddressBeforeTheZeroByte) {
    auto read = read_path(test::tagged_fixtures() / "popm_email.mp3", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    const TagItem* popm = read->primary_tag()->first(ItemField::Popularimeter);
    ASSERT_NE(popm, nullptr);
    // Nineteen bytes: 13 of address, the closing zero, the rating 128 and a four-byte counter of
    // zero. Code that reads the rating must search for the zero byte, as its position moves with
    // the address.
    const ItemBinary expected{'x', '@', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'o', 'r', 'g', 0, 128, 0, 0, 0, 0};
    EXPECT_EQ(std::get<ItemBinary>(popm->value), expected);
}

TEST(TagReader, Mp4AtomsFlagsNumbersAndFreeformNames) {
    auto read = read_path(test::tagged_fixtures() / "song.m4a", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    const Tag& tag = *read->primary_tag();
    // The atom holds a flag, not text; the reader turns it into "1", the same answer as for the
    // ID3v2 file.
    EXPECT_EQ(text_of(tag, ItemField::FlagCompilation), "1");
    EXPECT_EQ(tag.first(ItemField::FlagCompilation)->key, "cpil");
    EXPECT_EQ(text_of(tag, ItemField::TrackNumber), "3");
    EXPECT_EQ(text_of(tag, ItemField::TrackTotal), "12");
    EXPECT_EQ(text_of(tag, ItemField::TrackTitle), "Title");
    EXPECT_EQ(tag.first(ItemField::TrackTitle)->key, "\xA9nam");
    // A freeform atom's key joins the four dashes, its namespace and its name with colons, and
    // both the field lookup and the key lookup below depend on that form.
    EXPECT_EQ(tag.first(ItemField::MusicBrainzArtistId)->key, "----:com.apple.iTunes:MusicBrainz Artist Id");
    const TagItem* rating = tag.first_with_key("----:com.apple.iTunes:rating");
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(std::get<ItemText>(rating->value).text, "80");
}

TEST(TagReader, VorbisCommentsKeepEveryValueAsItsOwnItem) {
    auto read = read_path(test::tagged_fixtures() / "song.flac", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    const Tag& tag = *read->primary_tag();
    // Collected by hand because first() answers one item only. The comparison also fixes the
    // order: the values must come out as they stand in the file.
    std::vector<std::string> artists;
    for (const auto& item : tag.items) {
        if (item.field == ItemField::TrackArtist) artists.push_back(std::get<ItemText>(item.value).text);
    }
    EXPECT_EQ(artists, (std::vector<std::string>{"Alice", "Bob"}));
    // The rating is plain text here, whereas ID3v2 gives the same field as binary, so callers must
    // handle both forms.
    EXPECT_EQ(text_of(tag, ItemField::Popularimeter), "4");
    EXPECT_EQ(read->properties.bit_depth, 16);
}

TEST(TagReader, WavCarriesId3v2AndRiffInfo) {
    auto read = read_path(test::tagged_fixtures() / "song.wav", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    // The ID3v2 tag is the primary one for this file, so the RIFF INFO tag has to be asked for by
    // its kind.
    const Tag* info = read->tag_of(TagKind::RiffInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(text_of(*info, ItemField::TrackArtist), "Info Artist");
    EXPECT_EQ(info->first(ItemField::TrackArtist)->key, "IART");
}

// An Ogg file can hold Vorbis, Speex, Opus or FLAC, so the container and the extension alone
// cannot settle the type.
TEST(TagReader, SpeexInOggIsNamedByItsContent) {
    auto read = read_path(test::tagged_fixtures() / "speex.ogg", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, FileType::Speex);
}

TEST(TagReader, ContentDecidesOverTheExtension) {
    auto read = read_path(test::tagged_fixtures() / "mp3_named.flac", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, FileType::Mpeg);
}

TEST(TagReader, ReadsFromAnOpenReaderWithTheNameAsHint) {
    auto file = media::FileSource::open((test::tagged_fixtures() / "song.flac").string());
    ASSERT_TRUE(file);
    // Starts the reader away from the beginning. FLAC's marker stands at byte 0, so read_reader
    // must do its own seeking instead of trusting the position it is given.
    ASSERT_TRUE((*file)->seek(media::Whence::Start, 100));
    auto read = read_reader(**file, "song.flac", ReadMode::BestAttempt);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->type, FileType::Flac);
    EXPECT_EQ(text_of(*read->primary_tag(), ItemField::AlbumArtist), "The Band");
}

TEST(TagReader, DeclaredUtf8FramesWithOtherBytesAreRefusedInBothModes) {
    const fs::path file = test::tagged_fixtures() / "gbk_utf8.mp3";
    for (auto mode : {ReadMode::BestAttempt, ReadMode::Relaxed}) {
        auto read = read_path(file, mode);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().find("not UTF-8"), std::string::npos) << read.error();
    }
    // The counterpart: properly encoded UTF-8 frames are read, so the refusal above depends on the
    // bytes and not on the declared encoding.
    EXPECT_TRUE(read_path(test::tagged_fixtures() / "valid_utf8.mp3", ReadMode::BestAttempt));
}

// The second member is a part of the message, not the whole, so the wording around it may change
// freely.
struct BadCase {
    const char* file;
    const char* error_part;
};

TEST(TagReader, BadInputGivesAClearError) {
    const fs::path dir = test::tagged_fixtures();
    const BadCase cases[] = {
        {"empty.mp3", "the file is empty"},
        {"folder.mp3", "folder"},
        {"missing.flac", "could not open the file"},
        {"noise.mp3", "could not be read as MPEG audio"},
        {"truncated.flac", "could not be read as FLAC"},
    };
    for (const auto& c : cases) {
        // Relaxed mode must not turn any of these into an empty success: both modes answer with
        // the same reason.
        for (auto mode : {ReadMode::BestAttempt, ReadMode::Relaxed}) {
            auto read = read_path(dir / c.file, mode);
            ASSERT_FALSE(read) << c.file;
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << c.file << ": " << read.error();
        }
    }
}

}  // namespace
}  // namespace larkspin::scanner::tags
