/*
 * Checks how artist names and MusicBrainz ids are drawn from tag items held in memory, without
 * files. Items carry a field, the key they had in the file and a value, and one field may occur in
 * several items or hold several NUL-separated values. The credit functions and the value splitters
 * have to give the same result for both layouts.
 */
#include "core/scanner/extract/credits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/tag_items.hpp"

namespace larkspin::scanner::extract {
namespace {

using F = ItemField;
using test::own_item;
using test::tag_of;
using test::text_item;
using Ids = std::vector<std::string>;

constexpr const char* kA = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
constexpr const char* kB = "9c9f1380-2516-4fc9-a3e6-f9f61941d090";

// Joins values the way a multi-value ID3v2 text frame holds them. The NUL is pushed as a
// character, because appending it as a C string would add nothing. A separator goes in once there
// is text before it, so the first value must not be empty.
std::string nul_joined(std::initializer_list<std::string> values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out.push_back('\0');
        out += v;
    }
    return out;
}

// With ARTISTS holding Alice and Bob, the two ids line up with two names, whereas the artist
// field's text is a single value. A malformed id costs the ids but not the name. Where no name
// field exists, names is none and not an empty text.
TEST(TrackArtistCredit, ChoosesBetweenTheArtistFieldsWithTheirIds) {
    struct Case {
        const char* what;
        std::vector<TagItem> items;
        canonical::TagArtistCredit credit;
    };
    const std::vector<Case> cases = {
        {"ARTISTS list with one id per name, NUL-separated as ID3v2 writes them",
         {text_item(F::TrackArtist, "TPE1", "Alice feat. Bob"),
          text_item(F::TrackArtists, "TXXX:ARTISTS", nul_joined({"Alice", "Bob"})),
          text_item(F::MusicBrainzArtistId, "TXXX:MusicBrainz Artist Id", nul_joined({kA, kB}))},
         {"Alice; Bob", {kA, kB}}},
        {"Vorbis: one item per value",
         {text_item(F::TrackArtists, "ARTISTS", "Alice"), text_item(F::TrackArtists, "ARTISTS", "Bob"),
          text_item(F::TrackArtist, "ARTIST", "Alice & Bob"),
          text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", kA),
          text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", kB)},
         {"Alice; Bob", {kA, kB}}},
        {"a tie keeps the artist field", {text_item(F::TrackArtist, "ARTIST", "Solo"), text_item(F::TrackArtists, "ARTISTS", "Other")},
         {"Solo", {}}},
        {"a damaged id list gives no ids",
         {text_item(F::TrackArtist, "ARTIST", "Solo"), text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", "0383dadf-zz")},
         {"Solo", {}}},
        {"no names", {own_item("COMMENT", "x")}, {std::nullopt, {}}},
    };
    for (const auto& c : cases) {
        // Each case is put in a Vorbis tag, even those with ID3 keys such as TPE1, so the outcome
        // rests on the item's field and not on its key.
        const Tag tag = tag_of(TagKind::VorbisComments, c.items);
        EXPECT_EQ(track_artist_credit(tag), c.credit) << c.what;
        // The text-only function has to agree with the names of the full credit, or the two would
        // show different artists for one track.
        EXPECT_EQ(track_artist_text(tag), c.credit.names) << c.what;
    }
}

// An id is given when it can belong to just one name. Two album artist values with one id leave
// open whose it is, and one name with two different ids leaves open which is right; both give
// none. The same id twice is still one distinct id.
TEST(AlbumArtistMbid, OneNameAndOneDistinctId) {
    struct Case {
        const char* what;
        std::vector<TagItem> items;
        std::optional<std::string> mbid;
    };
    const std::vector<Case> cases = {
        {"one name, one id",
         {text_item(F::AlbumArtist, "ALBUMARTIST", "Alice"),
          text_item(F::MusicBrainzReleaseArtistId, "MUSICBRAINZ_ALBUMARTISTID", std::string(kA))},
         kA},
        {"a repeated id counts once",
         {text_item(F::AlbumArtist, "TPE2", "Alice"),
          text_item(F::MusicBrainzReleaseArtistId, "TXXX:MusicBrainz Album Artist Id", nul_joined({kA, kA}))},
         kA},
        {"two album-artist values",
         {text_item(F::AlbumArtist, "ALBUMARTIST", "Alice"), text_item(F::AlbumArtist, "ALBUMARTIST", "Bob"),
          text_item(F::MusicBrainzReleaseArtistId, "MUSICBRAINZ_ALBUMARTISTID", kA)},
         std::nullopt},
        {"two ids", {text_item(F::AlbumArtist, "ALBUMARTIST", "Alice"),
                     text_item(F::MusicBrainzReleaseArtistId, "MUSICBRAINZ_ALBUMARTISTID", std::string(kA) + "; " + kB)},
         std::nullopt},
        {"no id", {text_item(F::AlbumArtist, "ALBUMARTIST", "Alice")}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(album_artist_mbid(tag_of(TagKind::VorbisComments, c.items)), c.mbid) << c.what;
}

TEST(ItemValues, SplitTagValuesOverEveryItemOfAField) {
    const Tag tag = tag_of(TagKind::Id3v2, {text_item(F::Genre, "TCON", nul_joined({"Rock", "Pop"})),
                                            test::binary_item(F::Genre, "TCON", {1}),
                                            text_item(F::Genre, "TCON", "rock; Jazz\\Blues")});
    // The binary item is skipped. The third item splits at ";" and "\" into rock, Jazz and Blues,
    // and rock is dropped because Rock came first and letter case is ignored.
    EXPECT_EQ(split_tag_values(tag, F::Genre), (std::vector<std::string>{"Rock", "Pop", "Jazz", "Blues"}));
    // field_values splits at NUL alone, so separators inside a value and repeats that differ in
    // case are kept.
    EXPECT_EQ(field_values(tag, F::Genre), (std::vector<std::string>{"Rock", "Pop", "rock; Jazz\\Blues"}));
    EXPECT_TRUE(split_tag_values(tag, F::Mood).empty());
    // The track's genres follow the same rule, also over one genre text.
    EXPECT_EQ(split_genres(tag), (std::vector<std::string>{"Rock", "Pop", "Jazz", "Blues"}));
    // The pieces are trimmed to Rock, pop, ROCK, two empty ones and Pop. Empty pieces and later
    // repeats fall out, and the spelling seen first stays, here the small "pop".
    EXPECT_EQ(split_genres(std::string_view(" Rock ;pop;ROCK;\\ ; Pop ")), (std::vector<std::string>{"Rock", "pop"}));
}

}  // namespace
}  // namespace larkspin::scanner::extract
