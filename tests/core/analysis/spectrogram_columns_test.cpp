// The spectrogram's columns: how many form for a given length and width, that
// merged columns average equal numbers of blocks, and how powers become cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/analysis/spectrogram_columns.hpp"
#include "core/analysis/spectrum.hpp"

namespace larkspin::analysis {
namespace {

constexpr double kRate = 44100.0;

std::vector<double> flat_block(double power) { return std::vector<double>(kSpectrumBins, power); }

TEST(SpectrogramColumnsTest, ColumnCountsStayWithinTwiceTheWidth) {
    struct Case {
        std::size_t blocks;
        std::size_t frames_per_column;
        std::size_t max_columns;
        std::size_t columns;
        std::size_t final_frames_per_column;
    };
    const std::vector<Case> cases = {
        {645, 1, 1800, 645, 1},   // a minute with a known length: one block per column
        {6459, 8, 1800, 808, 8},  // ten minutes: the last column averages 3 blocks
        {3000, 1, 128, 94, 32},   // no length known, width 64: halved five times
        {1, 1, 128, 1, 1},
    };
    for (const auto& c : cases) {
        SpectrogramColumns columns(kRate, c.frames_per_column, c.max_columns);
        for (std::size_t b = 0; b < c.blocks; ++b) {
            columns.add_block(flat_block(1.0));
            ASSERT_LE(columns.column_count(), c.max_columns) << c.blocks;
        }
        auto picture = columns.finish();
        ASSERT_TRUE(picture) << c.blocks;
        EXPECT_EQ(picture->columns, c.columns) << c.blocks;
        EXPECT_EQ(picture->rows, kSpectrogramRows);
        EXPECT_EQ(picture->cells.size(), c.columns * kSpectrogramRows);
        EXPECT_DOUBLE_EQ(picture->seconds_per_column, 4096.0 * c.final_frames_per_column / kRate) << c.blocks;
        EXPECT_DOUBLE_EQ(picture->duration_seconds, 4096.0 * c.blocks / kRate);
        EXPECT_EQ(picture->sample_rate, 44100u);
    }
}

TEST(SpectrogramColumnsTest, MergedColumnsAverageEqualBlockCounts) {
    // Blocks of power 1..5 with room for two columns: (1, 2, 3, 4) make one
    // column of mean 2.5 and the last block stands alone.
    SpectrogramColumns columns(kRate, 1, 2);
    for (double p : {1.0, 2.0, 3.0, 4.0, 5.0}) columns.add_block(flat_block(p));
    auto picture = columns.finish();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->columns, 2u);
    // 5 is the top (255); 2.5 lies 3.01 dB under it: round((120 - 3.0103) / 120 × 255) = 249.
    for (std::size_t r = 0; r < kSpectrogramRows; ++r) {
        EXPECT_EQ(picture->cells[r], 249) << r;
        EXPECT_EQ(picture->cells[kSpectrogramRows + r], 255) << r;
    }
    EXPECT_DOUBLE_EQ(picture->seconds_per_column, 4096.0 * 4 / kRate);
}

TEST(SpectrogramColumnsTest, RowsAverageEightBinsAndCellsSpan120Decibels) {
    std::vector<double> power(kSpectrumBins, 1e-12);  // 120 dB under the loud row: the floor
    for (std::size_t b = 16; b < 24; ++b) power[b] = 1.0;  // row 2
    power[2048] = 1e9;                                      // the Nyquist bin is not drawn
    power[0] = 1.0;                                         // one bin of eight: row 0 at -9.03 dB
    SpectrogramColumns columns(kRate, 1, 4);
    columns.add_block(power);
    auto picture = columns.finish();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->cells[2], 255);
    EXPECT_EQ(picture->cells[0], 236);  // round((120 - 9.03) / 120 × 255)
    EXPECT_EQ(picture->cells[1], 0);
    EXPECT_EQ(picture->cells[255], 0);
}

TEST(SpectrogramColumnsTest, SilenceIsDarkAndNoBlockIsNoPicture) {
    SpectrogramColumns silent(kRate, 1, 4);
    silent.add_block(flat_block(0.0));
    auto picture = silent.finish();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->cells, std::vector<std::uint8_t>(kSpectrogramRows, 0));

    SpectrogramColumns empty(kRate, 1, 4);
    EXPECT_FALSE(empty.finish());
}

TEST(SpectrumAnalyzerSpectrogramTest, DrawsQuietBlocksThatTheAverageLeavesOut) {
    // Two blocks of silence, then one of a 1 kHz tone in the left channel only.
    auto analyzer = SpectrumAnalyzer::with_spectrogram(kRate, 2, 1, 8);
    for (std::size_t i = 0; i < 3 * kSpectrumBlockFrames; ++i) {
        const float left =
            i < 2 * kSpectrumBlockFrames ? 0.0f : static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / kRate));
        const float frame[] = {left, 0.0f};
        analyzer.push_frame(frame);
    }
    auto spectrogram = analyzer.finish();
    ASSERT_TRUE(spectrogram);
    EXPECT_EQ(spectrogram->picture.columns, 3u);
    EXPECT_EQ(spectrogram->picture.cells[0 * kSpectrogramRows + 11], 0);
    EXPECT_EQ(spectrogram->picture.cells[2 * kSpectrogramRows + 11], 255);
    EXPECT_EQ(spectrogram->bandwidth.verdict, WallVerdict::NoWall);  // measured on the tone block alone

    SpectrumAnalyzer plain(kRate, 2);
    EXPECT_FALSE(plain.finish());
}

}  // namespace
}  // namespace larkspin::analysis
