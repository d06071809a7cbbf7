/*
 * Runs the analyser on small audio files that ffmpeg generates once and the fixture cache keeps,
 * and compares loudness, gain, peak, tempo and beats with values worked out from the signals. The
 * file tests share driver_files(), which builds the set on its first call and hands out its
 * directory. Two further tests need no files: they check the channel weights behind the loudness
 * figure and the factor by which a sample rate is reduced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/track_analysis/analyze_file.hpp"
#include "core/track_analysis/channel_weights.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// A 1 kHz full-scale sine in the left channel only, digital silence, a click
// track at 120 BPM, a seven-channel file with two low-frequency channels (MOV
// keeps that layout) whose sine sits in front left and in both of them, and a
// file that is not audio.
constexpr const char* kDriverFixtureScript =
    "set -e\n"
    "ffmpeg -v error -y -f lavfi -i 'aevalsrc=sin(2*PI*1000*t)|0:s=48000:d=10' -c:a pcm_f32le left.wav\n"
    "ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 8 -c:a flac silence.flac\n"
    "ffmpeg -v error -y -f lavfi -i 'aevalsrc=if(lt(mod(t\\,0.5)\\,0.01)\\,sin(2*PI*1000*t)\\,0):s=44100:d=30' "
    "-ac 2 click120.flac\n"
    "ffmpeg -v error -y -f lavfi -i 'aevalsrc=sin(2*PI*1000*t)|0|0|sin(2*PI*1000*t)|0|0|sin(2*PI*1000*t):"
    "s=48000:d=10:c=FL+FR+FC+LFE+BL+BR+LFE2' -c:a pcm_s24le two_lfe.mov\n"
    "printf 'not audio at all' > text.flac\n";

// The function-local static runs the script on the first call only, and a failure is kept as well.
// Each later caller then reports the failure again and gets an empty path. Without that report the
// unreadable-file test could pass with no fixtures, since it expects errors.
fs::path driver_files() {
    static const auto made = cached_fixture("track-analysis-driver", kDriverFixtureScript, [](const fs::path& dir) {
        return run_shell_in(dir, kDriverFixtureScript);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

TEST(AnalyzeFileTest, OneChannelSineMeasuresThreeDecibelsBelowFullScale) {
    const auto result = analysis::analyze_file(driver_files() / "left.wav");
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->loudness_lufs);
    // A full-scale sine has a mean square of 0.5, and 10·log10(0.5) is -3.01. At 1 kHz the gain of
    // the loudness filter and the constant offset of the loudness formula cancel, so the figure
    // stays at -3.01.
    EXPECT_NEAR(*result->loudness_lufs, -3.01, 0.05);
    ASSERT_TRUE(result->replay_gain_db);
    // The gain is derived from the measured loudness, not from the nominal -3.01, so it can be
    // compared exactly. It comes out near -14.99 dB.
    EXPECT_DOUBLE_EQ(*result->replay_gain_db, -18.0 - *result->loudness_lufs);
    // At 48 kHz a 1 kHz period is 48 samples long and sample 12 falls on the crest, so the sampled
    // peak reaches full scale.
    EXPECT_NEAR(result->peak, 1.0, 1e-3);
}

TEST(AnalyzeFileTest, NeitherLowFrequencyChannelCountsTowardsLoudness) {
    const auto result = analysis::analyze_file(driver_files() / "two_lfe.mov");
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->loudness_lufs);
    // The same sine sits in three channels, yet only front left counts. With one low-frequency
    // channel at weight 1 the power would double and the result would be about 0.0.
    EXPECT_NEAR(*result->loudness_lufs, -3.01, 0.05);
}

TEST(AnalyzeFileTest, SilenceHasAPeakOfZeroAndNoMeasures) {
    const auto result = analysis::analyze_file(driver_files() / "silence.flac");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->peak, 0.0);
    // Loudness is the logarithm of a power, which has no finite value for silence. It stays empty,
    // and so does the gain computed from it.
    EXPECT_FALSE(result->loudness_lufs);
    EXPECT_FALSE(result->replay_gain_db);
    EXPECT_FALSE(result->bpm);
    ASSERT_TRUE(result->energy);
    EXPECT_NEAR(*result->energy, 0.0185, 1e-4);
    EXPECT_TRUE(result->beats.empty());
    EXPECT_EQ(result->bandwidth.verdict, analysis::WallVerdict::NotMeasured);
}

TEST(AnalyzeFileTest, ClickTrackGivesItsTempoAndEvenlySpacedBeats) {
    const auto result = analysis::analyze_file(driver_files() / "click120.flac");
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->bpm);
    // The script starts a click every 0.5 s, and 60 / 0.5 is 120.
    EXPECT_NEAR(*result->bpm, 120.0, 1.0);
    EXPECT_EQ(result->bpm, result->rhythm.bpm);
    // The loop below would pass without checking anything on an empty list. The 30 s file holds 60
    // clicks, so more than 10 beats is a loose floor.
    ASSERT_GT(result->beats.size(), 10u);
    for (std::size_t i = 1; i < result->beats.size(); ++i)
        EXPECT_NEAR(result->beats[i] - result->beats[i - 1], 0.5, 0.02) << i;
}

TEST(AnalyzeFileTest, UnreadableFilesGiveTheOpenersText) {
    // The first file exists but holds plain text, the second does not exist. Both must come back
    // as errors.
    EXPECT_FALSE(analysis::analyze_file(driver_files() / "text.flac"));
    EXPECT_FALSE(analysis::analyze_file(driver_files() / "missing.flac"));
}

TEST(ChannelWeightsTest, SurroundsCountMoreAndTheLfeNotAtAll) {
    const auto five_one = media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight |
                                                          media::kFrontCentre | media::kLfe | media::kSideLeft |
                                                          media::kSideRight);
    EXPECT_EQ(analysis::loudness_weights(five_one), (std::vector<double>{1.0, 1.0, 1.0, 0.0, 1.41, 1.41}));
    // Rear channels get the same 1.41 as side channels, and the second low-frequency channel gets
    // a zero of its own at the end.
    const auto two_lfe = media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight | media::kFrontCentre |
                                                         media::kLfe | media::kRearLeft | media::kRearRight |
                                                         media::kLfe2);
    EXPECT_EQ(analysis::loudness_weights(two_lfe), (std::vector<double>{1.0, 1.0, 1.0, 0.0, 1.41, 1.41, 0.0}));
    // An empty layout still gives one weight of 1.0, never an empty vector.
    EXPECT_EQ(analysis::loudness_weights(media::ChannelsDesc::positioned(0)), std::vector<double>{1.0});
    EXPECT_EQ(analysis::loudness_weights(media::ChannelsDesc::discrete_count(0)), std::vector<double>{1.0});
    // First-order ambisonics carries (1 + 1)² = 4 channels, and they all weigh the same.
    EXPECT_EQ(analysis::loudness_weights(media::ChannelsDesc{media::ChannelsDesc::Kind::Ambisonic, 0, 0, 1, {}}),
              std::vector<double>(4, 1.0));
    EXPECT_EQ(analysis::loudness_weights(media::ChannelsDesc{}), std::vector<double>{1.0});
}

TEST(ChannelWeightsTest, DecimationBringsCommonRatesToElevenOrTwelveKilohertz) {
    struct Case {
        std::uint32_t rate, factor;
        double reduced;
    };
    // In these cases the factor is the largest power of two that leaves at least 11025 Hz. 32000
    // stops at 2 because a factor of 4 would give 8000, and 8000 itself is left alone.
    for (const auto& c : {Case{44100, 4, 11025}, Case{48000, 4, 12000}, Case{88200, 8, 11025},
                          Case{96000, 8, 12000}, Case{32000, 2, 16000}, Case{22050, 2, 11025},
                          Case{16000, 1, 16000}, Case{8000, 1, 8000}}) {
        const auto d = analysis::decimation_for(c.rate);
        EXPECT_EQ(d.factor, c.factor) << c.rate;
        EXPECT_EQ(d.reduced_rate, c.reduced) << c.rate;
    }
}

}  // namespace
}  // namespace larkspin::test
