/*
 * Checks the extra-tag reader on tags built in memory, from a single value up to a whole file. The
 * rules for one value and one key are tested first, on clip_value, push and
 * keep_first_of_each_key. Then read_file runs over hand-built FileTags to show which tags it
 * consults for a file type and which source wins when two offer the same key. The last two tests
 * look at the rating in that same read_file result, taken from ID3v2 POPM frames or MP4 atoms. The
 * case tables carry a label that is printed when a case fails.
 */
#include "core/scanner/extra_tags/extra_tags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scanner/extra_tags/admission.hpp"
#include "core/scanner/extra_tags/ratings.hpp"
#include "core/scanner/tag_items.hpp"

namespace larkspin::scanner::extra_tags {
namespace {

using F = ItemField;
using K = TagKind;
using Pairs = std::vector<TagPair>;
using test::binary_item;
using test::file_of;
using test::own_item;
using test::tag_of;
using test::text_item;

// Lays out a POPM frame body: the email, its terminating zero, the rating byte, then a four-byte
// play counter of 0. The rating therefore sits at index email.size() + 1, and an empty email gives
// a body that starts with the zero byte.
std::vector<std::uint8_t> popm(std::string email, std::uint8_t rating) {
    std::vector<std::uint8_t> bytes(email.begin(), email.end());
    bytes.push_back(0);
    bytes.push_back(rating);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

TEST(ClipValue, TrimsAndCutsOnACharacterBoundary) {
    // U+3000 is the ideographic space, so trimming reaches beyond ASCII blanks. A value with
    // nothing left comes back as nullopt, not as an empty string.
    EXPECT_EQ(clip_value("  \u3000 "), std::nullopt);
    EXPECT_EQ(clip_value(" a b "), "a b");
    // The limit counts bytes, and a value of exactly 512 passes whole.
    EXPECT_EQ(clip_value(std::string(600, 'x')), std::string(512, 'x'));
    EXPECT_EQ(clip_value(std::string(512, 'x')), std::string(512, 'x'));
    // "é" takes bytes 512 and 513: the cut falls inside it, so it goes.
    EXPECT_EQ(clip_value(std::string(511, 'x') + "\u00E9" + "yy"), std::string(511, 'x'));
    // Here the two-byte character ends exactly at byte 512 (510 + 2) and stays, while both "y" go.
    // One "x" fewer leaves room for one "y": 509 + 2 + 1 = 512.
    EXPECT_EQ(clip_value(std::string(510, 'x') + "\u00E9" + "yy"), std::string(510, 'x') + "\u00E9");
    EXPECT_EQ(clip_value(std::string(509, 'x') + "\u00E9" + "yy"), std::string(509, 'x') + "\u00E9" + "y");
}

TEST(Push, AdmissionRules) {
    struct Case {
        const char* what;
        std::string key;
        std::string value;
        bool kept;
    };
    // Excluded names are recognised whatever their case, and the key limit is inclusive: 64 bytes
    // pass, 65 do not. A value or key that is blank after trimming drops the whole pair.
    const std::vector<Case> cases = {
        {"user key upper-cased", " Rip Source ", "CD", true},
        {"64-byte key", std::string(64, 'k'), "v", true},
        {"65-byte key", std::string(65, 'k'), "v", false},
        {"empty value", "LABEL", "  ", false},
        {"empty key", " ", "v", false},
        {"ReplayGain", "replaygain_track_gain", "-6 dB", false},
        {"rating", "Rating", "5", false},
        {"rating:wmp", "rating:wmp", "5", false},
        {"cue sheet", "cuesheet", "FILE", false},
        {"MusicBrainz", "MusicBrainz Album Type", "album", false},
        {"synced lyrics", "SyncedLyrics", "[00:01]a", false},
        {"cover art", "CoverArt", "x", false},
        {"R128 gains are custom tags", "R128_TRACK_GAIN", "-512", true},
        {"non-ASCII keeps its case", "\u00E9tiquette", "x", true},
    };
    for (const auto& c : cases) {
        // A fresh list for each case makes its size tell whether this one push was admitted, with
        // no effect from earlier cases.
        Pairs pairs;
        push(pairs, c.key, c.value);
        EXPECT_EQ(pairs.size(), c.kept ? 1u : 0u) << c.what;
    }
    // The second half looks at the stored form, not just at admission: keys upper-cased in their
    // ASCII letters only, values trimmed, clipped to 512 bytes and ended at the first NUL.
    Pairs pairs;
    push(pairs, "\u00E9tiquette", "x");
    push(pairs, "Composer", " A ");
    push(pairs, "COMPOSER", "B");
    push(pairs, "note", std::string(600, 'n'));
    // The explicit length of 8 is needed to get the NUL and "cd" into the string; built from the
    // bare literal it would stop after "vinyl" and the case would test nothing.
    push(pairs, "Source", std::string("vinyl\0cd", 8));
    // The first pushed value of a key wins, the list sorted by key byte-wise.
    keep_first_of_each_key(pairs);
    // The accented key comes last because its first UTF-8 byte, 0xC3, is greater than any ASCII
    // letter.
    EXPECT_EQ(pairs, (Pairs{{"COMPOSER", "A"}, {"NOTE", std::string(512, 'n')}, {"SOURCE", "vinyl"}, {"\u00E9TIQUETTE", "x"}}));
}

TEST(ReadFile, CollectorsByFileType) {
    struct Case {
        const char* what;
        FileTags file;
        Pairs pairs;
    };
    // In the MP3 and WAV cases the losing tag is listed first in the file, so the result shows
    // that the order of the collectors decides, not the order of the tags. Title, genre and track
    // artist are missing from the expected pairs although they are in the input: fields of that
    // kind are not extra tags. For MP4 freeform atoms the key is the part after the last colon,
    // whatever the domain before it. An unknown RIFF id such as IXYZ is kept under its own id.
    const std::vector<Case> cases = {
        {"FLAC: first value of a key wins, generic items by their Vorbis name",
         file_of(FileType::Flac, {tag_of(K::VorbisComments, {
                                                  own_item("Composer", "A"),
                                                  text_item(F::Composer, "COMPOSER", "B"),
                                                  text_item(F::TrackTitle, "TITLE", "t"),
                                                  own_item("R128_TRACK_GAIN", "-512"),
                                                  own_item("MUSICBRAINZ_ALBUMTYPE", "album"),
                                                  text_item(F::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", "x"),
                                                  own_item("cuesheet", "FILE"),
                                              })}),
         // The generic pass runs first, so the composer item's value wins.
         {{"COMPOSER", "B"}, {"R128_TRACK_GAIN", "-512"}}},
        {"MP3: ID3v2 user text before the APE item of the same key",
         file_of(FileType::Mpeg, {tag_of(K::Ape, {own_item("Rip Source", "ape"), own_item("Rating", "5")}),
                                  tag_of(K::Id3v2, {own_item("TXXX:Rip Source", "id3"),
                                                    text_item(F::Composer, "TCOM", "Bach"),
                                                    own_item("TDTG", "2020"),
                                                    text_item(F::Genre, "TCON", "Rock"),
                                                    text_item(F::Label, "TPUB", "Decca")})}),
         {{"COMPOSER", "Bach"}, {"LABEL", "Decca"}, {"RIP SOURCE", "id3"}}},
        {"MP4: freeform atoms by name, four-character atoms left out",
         file_of(FileType::Mp4, {tag_of(K::Mp4Ilst, {own_item("----:com.apple.iTunes:Rip Source", "CD"),
                                                     own_item("----:org.example:MOOD", "calm"),
                                                     own_item("xid ", "label:id"),
                                                     text_item(F::Isrc, "----:com.apple.iTunes:ISRC", "X1"),
                                                     own_item("----:com.apple.iTunes:rating", "80")})}),
         {{"ISRC", "X1"}, {"MOOD", "calm"}, {"RIP SOURCE", "CD"}}},
        {"APE and WavPack: text items except rating; binary items skipped",
         file_of(FileType::WavPack, {tag_of(K::Ape, {own_item("Catalog", "C-1"),
                                                     binary_item(F::Unknown, "Cover Art (Front)", {1, 2}),
                                                     own_item("RATING", "3")})}),
         {{"CATALOG", "C-1"}}},
        {"WAV: ID3v2, then RIFF INFO ids",
         file_of(FileType::Wav, {tag_of(K::RiffInfo, {text_item(F::TrackArtist, "IART", "A"),
                                                      text_item(F::Comment, "ICMT", "info comment"),
                                                      own_item("ISRC", "info-isrc"),
                                                      own_item("IXYZ", "x"),
                                                      text_item(F::Engineer, "IENG", "E")}),
                                 tag_of(K::Id3v2, {own_item("TXXX:ISRC", "id3-isrc")})}),
         {{"COMMENT", "info comment"}, {"ENGINEER", "E"}, {"ISRC", "id3-isrc"}, {"IXYZ", "x"}}},
        {"AIFF: ID3v2 only", file_of(FileType::Aiff, {tag_of(K::AiffText, {own_item("ANNO", "x")}),
                                                    tag_of(K::Id3v2, {own_item("TXXX:Source", "vinyl")})}),
         {{"SOURCE", "vinyl"}}},
        {"Musepack: nothing", file_of(FileType::Musepack, {tag_of(K::Ape, {own_item("Catalog", "C-1")})}), {}},
        {"a collector whose tag is absent adds nothing", file_of(FileType::Mpeg, {}), {}},
    };
    // Only the pairs are compared here; the rating of the same result is left to the tests below.
    for (const auto& c : cases) EXPECT_EQ(read_file(c.file).pairs, c.pairs) << c.what;
}

TEST(Ratings, Id3v2PopularimeterFrames) {
    struct Case {
        const char* what;
        std::vector<TagItem> items;
        FormatRating rating;
    };
    // The cases separate three outcomes: no POPM frame at all is not_applicable, frames without a
    // usable rating are none_found, and otherwise the raw byte is passed on unscaled. The
    // listener's own frame is the one with an empty email; its 128 wins over the earlier 64.
    const std::vector<Case> cases = {
        {"no POPM", {text_item(F::TrackTitle, "TIT2", "t")}, FormatRating::not_applicable()},
        {"the listener's own rating wins over a player's",
         {binary_item(F::Popularimeter, "POPM", popm("player@example.org", 0)),
          binary_item(F::Popularimeter, "POPM", popm("other@example.org", 64)),
          binary_item(F::Popularimeter, "POPM", popm("", 128))},
         FormatRating::rated(128)},
        {"else the first non-zero rating",
         {binary_item(F::Popularimeter, "POPM", popm("a@example.org", 0)),
          binary_item(F::Popularimeter, "POPM", popm("b@example.org", 196))},
         FormatRating::rated(196)},
        {"every rating zero",
         {binary_item(F::Popularimeter, "POPM", popm("", 0)), binary_item(F::Popularimeter, "POPM", popm("x", 0))},
         FormatRating::none_found()},
        {"a frame cut before its rating byte", {binary_item(F::Popularimeter, "POPM", {'a', 0})},
         FormatRating::none_found()},
    };
    for (const auto& c : cases) {
        const auto file = file_of(FileType::Mpeg, {tag_of(K::Id3v2, c.items)});
        EXPECT_EQ(read_file(file).rating, c.rating) << c.what;
    }
    // A file without any tag counts the same as a tag without POPM. A FLAC file stays
    // not_applicable even with a RATING comment present.
    EXPECT_EQ(read_file(file_of(FileType::Mpeg, {})).rating, FormatRating::not_applicable());
    EXPECT_EQ(read_file(file_of(FileType::Flac, {tag_of(K::VorbisComments, {own_item("RATING", "80")})})).rating,
              FormatRating::not_applicable());
}

TEST(Ratings, Mp4RatingAtoms) {
    struct Case {
        const char* what;
        std::vector<TagItem> items;
        FormatRating rating;
    };
    // Text values are scaled to 0..255: "80" is a percentage, 80 * 255 / 100 = 204, and "50" gives
    // 127.5, rounded to 128. Small values are stars worth 51 each, so "3" gives 153. In the
    // freeform case "rate" comes first and holds 100, yet the freeform 3 decides. An atom that is
    // present but holds zero, words or binary data gives none_found, since not_applicable is kept
    // for files without a rating atom.
    const std::vector<Case> cases = {
        {"none", {own_item("\xA9nam", "t")}, FormatRating::not_applicable()},
        {"freeform percentage", {own_item("----:com.apple.iTunes:rating", "80")}, FormatRating::rated(204)},
        {"freeform before rate",
         {own_item("rate", "100"), own_item("----:com.apple.iTunes:RATING", "3")},
         FormatRating::rated(153)},
        {"rate atom alone", {own_item("rate", "50")}, FormatRating::rated(128)},
        {"values NUL-separated in one item", {own_item("rate", std::string("x\0 4", 4))}, FormatRating::rated(204)},
        {"first usable value of the chosen atom",
         {own_item("----:x:rating", "many"), own_item("----:x:rating", "2")},
         FormatRating::rated(102)},
        {"no usable value", {own_item("rate", "0"), own_item("rate", "abc")}, FormatRating::none_found()},
        {"binary data passed over", {binary_item(F::Unknown, "rate", {80})}, FormatRating::none_found()},
    };
    for (const auto& c : cases) {
        const auto file = file_of(FileType::Mp4, {tag_of(K::Mp4Ilst, c.items)});
        EXPECT_EQ(read_file(file).rating, c.rating) << c.what;
    }
    // The four-character atom must match in exact case, while the freeform name is compared
    // without regard to case and as a whole, so "ratings" does not pass.
    EXPECT_TRUE(is_rating_atom("rate"));
    EXPECT_TRUE(is_rating_atom("----:com.apple.iTunes:Rating"));
    EXPECT_FALSE(is_rating_atom("RATE"));
    EXPECT_FALSE(is_rating_atom("----:com.apple.iTunes:ratings"));
    EXPECT_FALSE(is_rating_atom("rtng"));
}

}  // namespace
}  // namespace larkspin::scanner::extra_tags
