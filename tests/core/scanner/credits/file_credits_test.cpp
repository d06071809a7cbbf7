/*
 * Checks the parts behind credit editing one by one: choosing the tag to read, extending an edit
 * with ids, finding the ID3v2 block of a DSF file, and writing an edit to disk. A
 * FileArtistCredits record links them: it is read from tags or frames, and keep_mbids_in_line
 * compares it with an edit. The extended edit then goes to write_tag_edit. Real files are tagged
 * and dumped through the mutagen helper, while the choosing and comparing run on values in memory.
 */
#include "core/scanner/extract/file_credits.hpp"

#include <gtest/gtest.h>

#include "core/scanner/extract/dsf_id3.hpp"
#include "core/scanner/extract/tag_edit_writer.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "core/scanner/tag_items.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace ms = test::mutagen_script;
using F = ItemField;
using T = tagio::TagField;
using test::file_of;
using test::tag_of;
using test::text_item;
using Ids = std::vector<std::string>;

constexpr const char* kIdA = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
constexpr const char* kIdB = "9c9f1380-2516-4fc9-a3e6-f9f61941d090";

// The ID3v2 tag is listed first on purpose: a FLAC file's primary tag is its Vorbis comments, so
// "Wrong" must not show up.
TEST(FileCredits, FromThePrimaryTagElseTheFirst) {
    const auto flac = file_of(FileType::Flac,
                              {tag_of(TagKind::Id3v2, {text_item(F::AlbumArtist, "TPE2", "Wrong")}),
                               tag_of(TagKind::VorbisComments,
                                      {text_item(F::TrackArtist, "ARTIST", "Alice & Bob"),
                                       text_item(F::TrackArtists, "ARTISTS", "Alice"),
                                       text_item(F::TrackArtists, "ARTISTS", "Bob"),
                                       text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", kIdA),
                                       text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", kIdB),
                                       text_item(F::AlbumArtist, "ALBUMARTIST", "Alice"),
                                       text_item(F::AlbumArtist, "ALBUMARTIST", "Bob"),
                                       text_item(F::MusicBrainzReleaseArtistId, "MUSICBRAINZ_ALBUMARTISTID",
                                                 std::string(kIdA) + " / " + kIdB)})});
    // The two ALBUMARTIST items are joined with "; " for the text and also kept as separate names.
    // The single id text is split at " / " into two ids.
    EXPECT_EQ(artist_credits_of_tags(flac),
              (FileArtistCredits{"Alice; Bob", {kIdA, kIdB}, "Alice; Bob", {"Alice", "Bob"}, {kIdA, kIdB}}));
    // No primary tag: the first tag found.
    const auto wav = file_of(FileType::Wav, {tag_of(TagKind::RiffInfo, {text_item(F::TrackArtist, "IART", "Solo")})});
    EXPECT_EQ(artist_credits_of_tags(wav), (FileArtistCredits{"Solo", {}, "", {}, {}}));
    // A file with no tags at all gives the empty record, not an error.
    EXPECT_EQ(artist_credits_of_tags(file_of(FileType::Mpeg, {})), FileArtistCredits{});
    // One multi-value frame: a value each, empty ones left out.
    const auto mp3 = file_of(FileType::Mpeg, {tag_of(TagKind::Id3v2, {text_item(F::AlbumArtist, "TPE2",
                                                                                 std::string("Ann\0Bob\0", 8))})});
    // The text is built with its length, 8 for "Ann", NUL, "Bob", NUL, since a plain C string
    // would end after "Ann". The closing NUL leaves an empty last value, which is dropped.
    EXPECT_EQ(artist_credits_of_tags(mp3), (FileArtistCredits{"", {}, "Ann; Bob", {"Ann", "Bob"}, {}}));
}

TEST(KeepMbidsInLine, EditsOfNamesTakeTheirIdsAlong) {
    // Single letters serve as ids because the function moves them as plain texts; in the rows
    // below, a belongs to Alice and b to Bob.
    const FileArtistCredits file{"Alice; Bob", {"a", "b"}, "Alice", {"Alice"}, {"x"}};
    struct Case {
        const char* what;
        // None stands for a file whose credits could not be read. There is then nothing to compare
        // with, so the edit passes through as it is.
        std::optional<FileArtistCredits> file;
        tagio::FieldMap edit;
        tagio::FieldMap expected;
    };
    // Names are compared trimmed and without letter case, so " ALICE " is still Alice. For "Bob;
    // Alice" each name looks up its old id, giving "b; a". With "Alice; Carol" Carol has none, so
    // the whole list is cleared instead of leaving one id for two names. A clearing entry is added
    // just where the file has an id to clear, and an id stated in the edit always wins.
    const std::vector<Case> cases = {
        {"album artist renamed: its id goes", file, {{T::AlbumArtist, "Carol"}},
         {{T::AlbumArtist, "Carol"}, {T::MbAlbumArtistId, ""}}},
        {"album artist re-cased: its id stays", file, {{T::AlbumArtist, " ALICE "}}, {{T::AlbumArtist, " ALICE "}}},
        {"album artist with its own id: as stated", file, {{T::AlbumArtist, "Carol"}, {T::MbAlbumArtistId, "y"}},
         {{T::AlbumArtist, "Carol"}, {T::MbAlbumArtistId, "y"}}},
        {"album artist renamed, file without id",
         FileArtistCredits{"Alice; Bob", {"a", "b"}, "Alice", {"Alice"}, {}}, {{T::AlbumArtist, "Carol"}},
         {{T::AlbumArtist, "Carol"}}},
        {"artists reordered: ids follow", file, {{T::Artist, "Bob; Alice"}},
         {{T::Artist, "Bob; Alice"}, {T::MbArtistId, "b; a"}}},
        {"artists re-cased: ids stay", file, {{T::Artist, "alice; bob"}}, {{T::Artist, "alice; bob"}}},
        {"a new artist: ids cannot be placed", file, {{T::Artist, "Alice; Carol"}},
         {{T::Artist, "Alice; Carol"}, {T::MbArtistId, ""}}},
        {"explicit artist ids: as stated", file, {{T::Artist, "Carol"}, {T::MbArtistId, "c"}},
         {{T::Artist, "Carol"}, {T::MbArtistId, "c"}}},
        {"unreadable file: unchanged", std::nullopt, {{T::Artist, "Bob"}, {T::AlbumArtist, "Carol"}},
         {{T::Artist, "Bob"}, {T::AlbumArtist, "Carol"}}},
        {"other fields: unchanged", file, {{T::Title, "New"}}, {{T::Title, "New"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(keep_mbids_in_line(c.file, c.edit), c.expected) << c.what;
}

// Two kinds of "nothing" are kept apart: an empty frame list means a valid DSF file without a tag,
// and none means the file is missing or its header does not hold up.
TEST(DsfCredits, FromTheId3v2BlockTheHeaderNames) {
    test::TempDir dir;
    const auto tagged = dir.path() / "tagged.dsf";
    ms::make_dsf(tagged);
    ms::tag(tagged, {{"TPE1", {"Alice & Bob"}},
                     {"TXXX:ARTISTS", {"Alice", "Bob"}},
                     {"TXXX:MusicBrainz Artist Id", {kIdA, kIdB}},
                     {"TPE2", {"Alice", "Bob"}},
                     {"TXXX:MusicBrainz Album Artist Id", {kIdA}}});
    const auto frames = dsf_id3_frames(tagged);
    ASSERT_TRUE(frames.has_value());
    // Frames go through the same choice as other tags: the ARTISTS list supplies the artist text,
    // and the two TPE2 values become two album artist names, although there is one id for them.
    EXPECT_EQ(artist_credits_of_id3_frames(*frames),
              (FileArtistCredits{"Alice; Bob", {kIdA, kIdB}, "Alice; Bob", {"Alice", "Bob"}, {kIdA}}));

    // A bare file: offset 0, the empty record.
    const auto bare = dir.path() / "bare.dsf";
    ms::make_dsf(bare);
    EXPECT_EQ(dsf_id3_frames(bare), std::vector<io::id3_frames::Frame>{});

    // An offset that points into the audio data is not a DSF header that
    // describes itself; nor is a file that is not DSF at all.
    auto bytes = test::read_file(bare);
    // Byte 20 is the lowest byte of the header's little-endian 64-bit metadata offset. The bare
    // file has 0 there, so setting this one byte makes the offset 40.
    bytes[20] = 40;
    test::write_file(dir.path() / "inside_data.dsf", bytes);
    EXPECT_EQ(dsf_id3_frames(dir.path() / "inside_data.dsf"), std::nullopt);
    test::write_file(dir.path() / "fake.dsf", std::vector<std::uint8_t>(64, 'x'));
    EXPECT_EQ(dsf_id3_frames(dir.path() / "fake.dsf"), std::nullopt);
    EXPECT_EQ(dsf_id3_frames(dir.path() / "missing.dsf"), std::nullopt);

    // An offset at the end of the data with no tag there: the empty record.
    auto no_tag = test::read_file(bare);
    // Taken before the extra bytes are appended, so the offset points exactly at them. They begin
    // with "TAG" and not with "ID3".
    const std::uint64_t end = no_tag.size();
    no_tag.insert(no_tag.end(), {'T', 'A', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Writes the offset lowest byte first: an end of 0x1234 would be stored as 0x34, 0x12 and six
    // zeros.
    for (int i = 0; i < 8; ++i) no_tag[20 + i] = std::uint8_t(end >> (8 * i));
    test::write_file(dir.path() / "no_tag.dsf", no_tag);
    EXPECT_EQ(dsf_id3_frames(dir.path() / "no_tag.dsf"), std::vector<io::id3_frames::Frame>{});
}

TEST(TagEditWriter, WritesWhatTheEditCarries) {
    test::TempDir dir;
    const auto flac = dir.path() / "a.flac";
    ms::make_audio(flac);
    ms::tag(flac, {{"ARTIST", {"Alice & Bob"}},
                   {"ARTISTS", {"Alice", "Bob"}},
                   {"ALBUMARTIST", {"Alice"}},
                   {"MUSICBRAINZ_ALBUMARTISTID", {kIdA}},
                   {"TITLE", {"Kept"}}});
    // The record has an album artist id but no artist ids, so the extended edit clears the album
    // artist id and adds no entry for the artist ids.
    const FileArtistCredits file{"Alice; Bob", {}, "Alice", {"Alice"}, {kIdA}};
    const auto edit = keep_mbids_in_line(file, {{T::AlbumArtist, "Carol"}, {T::Artist, "Carol; Dave"},
                                                {T::Genre, "Rock; rock\\Jazz"}, {T::TrackNumber, "3"}});
    ASSERT_TRUE(write_tag_edit(flac, edit).has_value());
    const auto tags = ms::dump(flac);
    EXPECT_EQ(tags["albumartist"], wire::Value::array({"Carol"}));
    EXPECT_FALSE(tags.contains("musicbrainz_albumartistid"));
    // The artist stays one value as typed, in contrast to the genre below, which is split into
    // separate values with the repeated rock left out.
    EXPECT_EQ(tags["artist"], wire::Value::array({"Carol; Dave"}));
    // The old ARTISTS list has to go with the edit; left in place, it would still name Alice and
    // Bob next to the new artist.
    EXPECT_FALSE(tags.contains("artists"));
    EXPECT_EQ(tags["genre"], wire::Value::array({"Rock", "Jazz"}));
    EXPECT_EQ(tags["tracknumber"], wire::Value::array({"3"}));
    // The edit has no title, so the one in the file must survive the write.
    EXPECT_EQ(tags["title"], wire::Value::array({"Kept"}));

    const auto mp3 = dir.path() / "a.mp3";
    ms::make_audio(mp3);
    ms::tag(mp3, {{"TRCK", {"2/9"}},
                  {"TPE1", {"Alice"}},
                  {"TXXX:MusicBrainz Album Id", {kIdB}},
                  {"TXXX:MusicBrainz Album Artist Id", {kIdA}}});
    // Ids are written under the descriptions other taggers read, and the frames
    // the edit does not touch keep theirs.
    ASSERT_TRUE(write_tag_edit(mp3, {{T::TrackNumber, "4"},
                                     {T::MbArtistId, std::string(kIdA) + "; " + kIdB},
                                     {T::MbAlbumArtistId, ""}}));
    const auto id3 = ms::dump(mp3);
    // An edit carries the track number alone. The total in the old "2/9" is kept, so writing 4
    // gives "4/9".
    EXPECT_EQ(id3["TRCK"], wire::Value::array({"4/9"}));
    // The ids arrive as one text joined with "; " and are stored as two values of one frame.
    EXPECT_EQ(id3["TXXX:MusicBrainz Artist Id"], wire::Value::array({kIdA, kIdB}));
    EXPECT_EQ(id3["TXXX:MusicBrainz Album Id"], wire::Value::array({kIdB}));
    EXPECT_FALSE(id3.contains("TXXX:MusicBrainz Album Artist Id")) << id3.dump();
    // The count catches what the single checks cannot: a second frame for the same id under
    // another description would make it five.
    EXPECT_EQ(id3.size(), 4u) << id3.dump();  // TRCK, TPE1 and the two ids

    test::write_file(dir.path() / "noise.flac", std::vector<std::uint8_t>(100, 7));
    // A file that is not really FLAC makes the writer report an error through its result.
    EXPECT_FALSE(write_tag_edit(dir.path() / "noise.flac", {{T::Title, "x"}}).has_value());
}

}  // namespace
}  // namespace larkspin::scanner::extract
