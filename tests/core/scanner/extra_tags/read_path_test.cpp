/*
 * Runs the extra-tag reader on real audio files, so that reading the container is covered along
 * with the rules for pairs and ratings. Tests build a file with the fixture's made(), which
 * creates the audio and then tags it, and read it back by path. The result is an optional: nullopt
 * means the file could not be read, while a readable file gives its pairs and a rating state.
 */
#include <gtest/gtest.h>

#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extra_tags {
namespace {

namespace ms = test::mutagen_script;
using Pairs = std::vector<TagPair>;

class ExtraTagsFiles : public ::testing::Test {
protected:
    // The audio has to exist before ms::tag can write into it, so the two calls cannot be swapped.
    // An empty codec leaves the choice to make_audio.
    std::filesystem::path made(const std::string& name, const ms::Tags& tags, const std::string& codec = {}) {
        const auto path = dir_.path() / name;
        ms::make_audio(path, codec);
        ms::tag(path, tags);
        return path;
    }
    // GoogleTest constructs a new fixture object for each test, so each test gets its own
    // directory member.
    test::TempDir dir_;
};

TEST_F(ExtraTagsFiles, FlacCommentsUnderOneSpellingWithoutInterpretedOrExcludedKeys) {
    // The keys are written unsorted and in mixed case, while the expected pairs are upper-cased
    // and in byte order. COMPOSER holds two values and keeps "A".
    const auto flac = made("a.flac", {{"COMPOSER", {"A", "B"}},
                                      {"Rip Source", {"CD"}},
                                      {"TITLE", {"Title"}},
                                      {"replaygain_track_gain", {"-6 dB"}},
                                      {"Rating", {"80"}},
                                      {"rating:wmp", {"4"}},
                                      {"cuesheet", {"FILE"}},
                                      {"MusicBrainz_TrackId", {"x"}},
                                      {"ISRC", {"GBAYE0000001"}},
                                      {"Note", {std::string(600, 'n')}}});
    const auto extra = read_extra_tags(flac);
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->pairs, (Pairs{{"COMPOSER", "A"},
                                   {"ISRC", "GBAYE0000001"},
                                   {"NOTE", std::string(512, 'n')},
                                   {"RIP SOURCE", "CD"}}));
    // Two rating comments are in the file, yet FLAC reports no format rating, and neither comment
    // shows up among the pairs.
    EXPECT_EQ(extra->rating, FormatRating::not_applicable());
}

TEST_F(ExtraTagsFiles, Mp3UserTextBeforeApeAndThePopularimeterRating) {
    // A frame or item of several values keeps its first.
    const auto mp3 = made("a.mp3", {{"TXXX:Rip Source", {"id3", "second"}},
                                    {"APE:Rip Source", {"ape"}},
                                    {"APE:Catalog", {"C-1", "C-2"}},
                                    {"TCOM", {"Bach"}},
                                    {"POPM:player@example.org", {"0"}},
                                    {"POPM:", {"128"}}});
    // This read goes through read_path_guarded, the others through read_extra_tags; both are
    // expected to give the same kind of result.
    const auto extra = read_path_guarded(mp3);
    ASSERT_TRUE(extra.has_value());
    // APE "Catalog" is the generic catalogue number: its Vorbis name.
    EXPECT_EQ(extra->pairs, (Pairs{{"CATALOGNUMBER", "C-1"}, {"COMPOSER", "Bach"}, {"RIP SOURCE", "id3"}}));
    // The player's frame holds 0 and the frame with the empty email holds 128, so the latter
    // decides.
    EXPECT_EQ(extra->rating, FormatRating::rated(128));

    // The user text RATING must not stand in for the zero POPM: if it were used, the result would
    // be a rating instead of none_found.
    const auto unrated = made("b.mp3", {{"POPM:", {"0"}}, {"TXXX:RATING", {"5"}}});
    EXPECT_EQ(read_extra_tags(unrated)->rating, FormatRating::none_found());
}

TEST_F(ExtraTagsFiles, M4aFreeformAtomsAndRating) {
    // The percentage 80 becomes 80 * 255 / 100 = 204. The rating atom feeds only the rating and
    // must be absent from the pairs.
    const auto m4a = made("a.m4a", {{"----:com.apple.iTunes:rating", {"80"}},
                                    {"----:com.apple.iTunes:Rip Source", {"vinyl"}},
                                    {"\u00A9wrt", {"Bach"}}},
                          "aac");
    const auto extra = read_extra_tags(m4a);
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->rating, FormatRating::rated(204));
    EXPECT_EQ(extra->pairs, (Pairs{{"COMPOSER", "Bach"}, {"RIP SOURCE", "vinyl"}}));
}

TEST_F(ExtraTagsFiles, OpusR128GainsAreCustomTags) {
    // Both gains are written, but only the R128 one is expected back, as ReplayGain keys are
    // excluded.
    const auto opus = made("a.opus", {{"R128_TRACK_GAIN", {"-512"}}, {"REPLAYGAIN_ALBUM_GAIN", {"-3 dB"}}}, "libopus");
    const auto extra = read_extra_tags(opus);
    ASSERT_TRUE(extra.has_value());
    // The encoder's comment is a custom tag like any other.
    EXPECT_EQ(extra->pairs, (Pairs{{"ENCODER", "Lavc libopus"}, {"R128_TRACK_GAIN", "-512"}}));
}

TEST_F(ExtraTagsFiles, UnreadableFilesGiveNothing) {
    // 300 equal bytes carry no audio signature. Unrecognised content and a missing path both end
    // in nullopt, not in an exception.
    test::write_file(dir_.path() / "noise.bin", std::vector<std::uint8_t>(300, 0x42));
    EXPECT_EQ(read_extra_tags(dir_.path() / "noise.bin"), std::nullopt);
    EXPECT_EQ(read_extra_tags(dir_.path() / "missing.flac"), std::nullopt);
}

}  // namespace
}  // namespace larkspin::scanner::extra_tags
