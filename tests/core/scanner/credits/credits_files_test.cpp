/*
 * Checks reading and editing artist credits on real audio files on disk. The mutagen helper writes
 * the starting tags and dumps the result, so what the scanner's code wrote is confirmed by a
 * separate tag library. artist_credits_of_file reads names with their MusicBrainz ids, and
 * write_tags_keeping_mbids extends an edit so that those ids still belong to the right names.
 */
#include <gtest/gtest.h>

#include "core/scanner/extract/file_credits.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace ms = test::mutagen_script;
using T = tagio::TagField;

constexpr const char* kMbidA = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
constexpr const char* kMbidB = "9c9f1380-2516-4fc9-a3e6-f9f61941d090";

TEST(CreditsOfFiles, Mp3WithAnArtistsListAndIds) {
    test::TempDir dir;
    const auto mp3 = dir.path() / "a.mp3";
    ms::make_audio(mp3);
    ms::tag(mp3, {{"TPE1", {"Alice feat. Bob"}},
                  {"TXXX:ARTISTS", {"Alice", "Bob"}},
                  {"TXXX:MusicBrainz Artist Id", {kMbidA, kMbidB}},
                  {"TPE2", {"Alice"}},
                  {"TXXX:MusicBrainz Album Artist Id", {kMbidA}}});
    // The record lists artist text, artist ids, album artist text, album artist names and album
    // artist ids. The two ARTISTS values give the artist text here, one name for each of the two
    // ids, and not the single text in TPE1.
    EXPECT_EQ(artist_credits_of_file(mp3),
              (FileArtistCredits{"Alice; Bob", {kMbidA, kMbidB}, "Alice", {"Alice"}, {kMbidA}}));

    const auto untagged = dir.path() / "b.flac";
    ms::make_audio(untagged);
    // A readable file without tags gives an empty record; one that cannot be read as audio, like
    // the zeros below, gives none. Callers can therefore tell "no credits" from "unknown".
    EXPECT_EQ(artist_credits_of_file(untagged), FileArtistCredits{});
    test::write_file(dir.path() / "noise.mp3", std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(artist_credits_of_file(dir.path() / "noise.mp3"), std::nullopt);
}

// The steps build on each other: each edit starts from the tags the one before left in the same
// FLAC file.
TEST(CreditsOfFiles, EditsKeepIdsInLineWithTheirNames) {
    test::TempDir dir;
    const auto flac = dir.path() / "a.flac";
    ms::make_audio(flac);
    ms::tag(flac, {{"ARTIST", {"Alice; Bob"}},
                   {"MUSICBRAINZ_ARTISTID", {kMbidA, kMbidB}},
                   {"ALBUMARTIST", {"Alice"}},
                   {"MUSICBRAINZ_ALBUMARTISTID", {kMbidA}}});

    // Reordered artists move their ids; a re-cased album artist keeps its id.
    auto written = write_tags_keeping_mbids(flac, {{T::Artist, "Bob; Alice"}, {T::AlbumArtist, "ALICE"}});
    ASSERT_TRUE(written.has_value()) << written.error();
    // The returned map is the edit plus the ids added to it. The album artist id is missing
    // because "ALICE" still counts as Alice, so that id needs no change.
    EXPECT_EQ(*written, (tagio::FieldMap{{T::Artist, "Bob; Alice"},
                                         {T::AlbumArtist, "ALICE"},
                                         {T::MbArtistId, std::string(kMbidB) + "; " + kMbidA}}));
    auto tags = ms::dump(flac);
    EXPECT_EQ(tags["musicbrainz_artistid"], wire::Value::array({kMbidB, kMbidA}));
    EXPECT_EQ(tags["musicbrainz_albumartistid"], wire::Value::array({kMbidA}));

    // Another album artist loses the old one's id.
    written = write_tags_keeping_mbids(flac, {{T::AlbumArtist, "Carol"}});
    ASSERT_TRUE(written.has_value());
    // The empty text stands for removal: the dump below no longer has the key at all.
    EXPECT_EQ(*written, (tagio::FieldMap{{T::AlbumArtist, "Carol"}, {T::MbAlbumArtistId, ""}}));
    tags = ms::dump(flac);
    EXPECT_EQ(tags["albumartist"], wire::Value::array({"Carol"}));
    EXPECT_FALSE(tags.contains("musicbrainz_albumartistid"));

    // An explicit id is written as stated.
    written = write_tags_keeping_mbids(flac, {{T::AlbumArtist, "Dave"}, {T::MbAlbumArtistId, kMbidB}});
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(ms::dump(flac)["musicbrainz_albumartistid"], wire::Value::array({kMbidB}));

    // A file whose tags cannot be read gets the edit unchanged, and its writer's error.
    test::write_file(dir.path() / "noise.flac", std::vector<std::uint8_t>(64, 0));
    EXPECT_FALSE(write_tags_keeping_mbids(dir.path() / "noise.flac", {{T::AlbumArtist, "X"}}).has_value());
}

}  // namespace
}  // namespace larkspin::scanner::extract
