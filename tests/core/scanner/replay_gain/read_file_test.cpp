/*
 * Writes ReplayGain and R128 tags into real MP3, FLAC and Opus files, then reads them back through
 * the scanner's file reader and value parser. Each expected result lists track gain, track peak,
 * album gain and album peak, in that order.
 */
#include <gtest/gtest.h>

#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "core/scanner/replay_gain/tag_values.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::replay_gain {
namespace {

namespace ms = test::mutagen_script;

// The values of the tag the scan reads them from: the primary tag, else the first.
ReplayGainTags values_of_file(const std::filesystem::path& path) {
    // An unreadable file is recorded as a test failure, then treated like one without tags, so the
    // null pointer is never dereferenced.
    auto file = extract::read_tagged_file(path);
    EXPECT_TRUE(file.has_value()) << (file ? "" : file.error());
    const Tag* tag = file ? file->primary_or_first_tag() : nullptr;
    return tag ? read_tag_values(*tag) : ReplayGainTags{};
}

TEST(ReplayGainFiles, ValuesAsTaggersWriteThem) {
    test::TempDir dir;
    const auto mp3 = dir.path() / "a.mp3";
    ms::make_audio(mp3);
    ms::tag(mp3, {{"TXXX:REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
                  {"TXXX:REPLAYGAIN_TRACK_PEAK", {"0.988"}},
                  {"TXXX:REPLAYGAIN_ALBUM_GAIN", {"-70 dB"}},
                  {"TXXX:REPLAYGAIN_ALBUM_PEAK", {"1.05"}}});
    // The album gain of -70 dB lies below the -60 dB limit and is dropped alone; the other three
    // values survive.
    EXPECT_EQ(values_of_file(mp3), (ReplayGainTags{-6.5, 0.988, std::nullopt, 1.05}));

    const auto flac = dir.path() / "a.flac";
    ms::make_audio(flac);
    ms::tag(flac, {{"replaygain_track_gain", {"+3.20 dB"}}, {"replaygain_album_peak", {"0"}}});
    // A peak must be above zero, so "0" counts as absent.
    EXPECT_EQ(values_of_file(flac), (ReplayGainTags{3.2, std::nullopt, std::nullopt, std::nullopt}));

    // Opus files carry R128 gains in 1/256 dB against -23 LUFS.
    const auto opus = dir.path() / "a.opus";
    ms::make_audio(opus, "libopus");
    ms::tag(opus, {{"R128_TRACK_GAIN", {"-2560"}}, {"R128_ALBUM_GAIN", {"14081"}}});
    // -2560 / 256 is -10, and moving to the ReplayGain scale adds 5, giving -5. 14081 gives just
    // over 60 and is dropped.
    EXPECT_EQ(values_of_file(opus), (ReplayGainTags{-5.0, std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace larkspin::scanner::replay_gain
