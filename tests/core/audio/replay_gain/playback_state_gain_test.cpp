/*
 * Checks how PlaybackState turns replay gain values and its own switches into one linear factor.
 * gain_for_source decides from mode, hint, source name and album order, while gain_for_track first
 * looks for a recorded load that belongs to the track on the clock. Each test builds a fresh state
 * and calls enable(), because replay gain starts switched off.
 */
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/audio/sources/library_load.hpp"
#include "support/decibels.hpp"

#include "app/audio/sources/episode.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/playback_state.hpp"

using larkspin::audio::AudioCmd;
using larkspin::audio::EpisodeLoad;
using larkspin::audio::episode_load;
using larkspin::audio::PlaybackState;
using larkspin::audio::TrackGain;
using larkspin::replay_gain::ReplayGainValues;

namespace {

using larkspin::test::db;

// Track gain -6 dB, album gain -9 dB; peaks low enough never to cap.
const ReplayGainValues kValues{-6.0, 0.1, -9.0, 0.1, false};
// Same numbers as kValues, in the type that a recorded load carries.
const TrackGain kGain{-6.0, 0.1, -9.0, 0.1, false};

// Mode 1 selects the track gain, 2 the album gain, and 0 or an unknown number the automatic
// choice.
void enable(PlaybackState& s, std::uint8_t mode) {
    s.replaygain_enabled = true;
    s.replaygain_mode = mode;
}

}  // namespace

// The rows fix an order of precedence: an explicit mode, then the hint, then a manual or album
// source, and last the album order. With mode 0, hint 1 and source album, the hint decides and the
// result is -6 dB. A podcast source skips all of this.
TEST(GainForSource, TrackOrAlbumByModeHintSourceAndAlbumOrder) {
    struct Case {
        std::string name;
        std::uint8_t mode;
        std::uint8_t hint;
        bool album_ordered;
        std::string source;
        float expected;
    };
    const Case cases[] = {
        {"track mode ignores the album source", 1, 0, true, "album", db(-6.0)},
        {"album mode ignores the manual source", 2, 1, false, "manual", db(-9.0)},
        {"automatic, hint prefers track over album source", 0, 1, true, "album", db(-6.0)},
        {"automatic, hint prefers album over manual source", 0, 2, false, "manual", db(-9.0)},
        {"automatic, manual source in album order", 0, 0, true, "manual", db(-6.0)},
        {"automatic, album source outside album order", 0, 0, false, "album", db(-9.0)},
        {"automatic, other source follows album order", 0, 0, true, "playlist", db(-9.0)},
        {"automatic, other source outside album order", 0, 0, false, "playlist", db(-6.0)},
        {"unknown mode value reads as automatic", 7, 2, false, "", db(-9.0)},
        {"podcast plays at unity", 1, 0, false, "podcast", 1.0F},
    };
    for (const auto& c : cases) {
        // A new state for each row keeps one row's hint and album order out of the next.
        PlaybackState s;
        enable(s, c.mode);
        s.gain_source_hint = c.hint;
        s.album_ordered = c.album_ordered;
        EXPECT_FLOAT_EQ(s.gain_for_source(kValues, c.source), c.expected) << c.name;
    }
}

TEST(GainForSource, UsesPreampFallbackAndSwitchesFromTheState) {
    PlaybackState s;
    EXPECT_FLOAT_EQ(s.gain_for_source(kValues, "manual"), 1.0F) << "off by default";
    enable(s, 1);
    s.replaygain_preamp_db = 2.0F;
    s.replaygain_fallback_db = -5.0F;
    EXPECT_FLOAT_EQ(s.gain_for_source(kValues, "manual"), db(-4.0));
    // The pre-amp applies to the fallback as well: -5 + 2 = -3 dB.
    EXPECT_FLOAT_EQ(s.gain_for_source(ReplayGainValues{}, "manual"), db(-3.0));
    const ReplayGainValues loud{10.0, 0.5, std::nullopt, std::nullopt, false};
    // 10 + 2 = 12 dB would exceed what the peak of 0.5 allows, so the cap of about 6.02 dB wins.
    EXPECT_FLOAT_EQ(s.gain_for_source(loud, "manual"), db(-20.0 * std::log10(0.5)));
    s.replaygain_prevent_clipping = false;
    EXPECT_FLOAT_EQ(s.gain_for_source(loud, "manual"), db(12.0));
}

TEST(GainForTrack, RecordedLoadWinsOnlyWhileTheClockTimesIt) {
    PlaybackState s;
    enable(s, 0);  // automatic, not album ordered: track gain unless the source says album
    // These gains differ from those in kGain, so each result shows which set was used.
    const ReplayGainValues given{-2.0, 0.1, -3.0, 0.1, false};
    s.record_load(larkspin::test::library_load({"/m/a.flac", 7, 1000, 0, "album", std::nullopt, kGain, 1}));

    s.clock_track_id = 7;
    EXPECT_FLOAT_EQ(s.gain_for_track(7, given), db(-9.0)) << "record's values and its album source";
    s.clock_track_id = 8;
    EXPECT_FLOAT_EQ(s.gain_for_track(7, given), db(-2.0)) << "clock elsewhere: given values, track preferred";
    EXPECT_FLOAT_EQ(s.gain_for_track(8, given), db(-2.0)) << "record is another track";
    s.replaygain_fallback_db = -1.0F;
    EXPECT_FLOAT_EQ(s.gain_for_track(8, std::nullopt), db(-1.0)) << "absent values take the fallback";
}

TEST(GainForTrack, EpisodeAndNormalize) {
    PlaybackState s;
    enable(s, 2);
    s.clock_track_id = 7;
    EXPECT_FLOAT_EQ(s.gain_for_track(7, kValues), db(-9.0)) << "no record: the mode still rules";

    EpisodeLoad episode;
    episode.track_id = -40;
    s.record_load(episode_load(std::move(episode), {}, 3));
    s.clock_track_id = -40;
    EXPECT_FLOAT_EQ(s.gain_for_track(-40, kValues), 1.0F) << "an episode plays at unity";

    // Normalising multiplies the finished gain by 0.707, even at unity. For track 7 that is about
    // 0.355 * 0.707 = 0.251.
    s.normalize = true;
    EXPECT_FLOAT_EQ(s.gain_for_track(-40, kValues), 0.707F);
    EXPECT_FLOAT_EQ(s.gain_for_track(7, kValues), db(-9.0) * 0.707F);
}
