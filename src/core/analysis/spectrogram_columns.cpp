#include "core/analysis/spectrogram_columns.hpp"

#include <algorithm>
#include <cmath>

namespace larkspin::analysis {

namespace {

// Each row averages this many adjacent bins; the Nyquist bin is left out.
constexpr std::size_t kSpectrogramBinsPerRow = std::max<std::size_t>((kSpectrumBins - 1) / kSpectrogramRows, 1);
// Below any real signal; a column of digital silence lands here.
constexpr double kSpectrogramPowerFloor = 1e-30;
// The top assumed when even the loudest value is quieter, so near-silence stays dark.
constexpr double kSpectrogramLowestTopDb = -130.0;

std::uint8_t spectrogram_cell(double db, double floor_db) {
    const double scaled = std::clamp((db - floor_db) / kSpectrogramRangeDb, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(std::clamp(std::round(scaled), 0.0, 255.0));
}

std::uint32_t spectrogram_rate(double rate) {
    return static_cast<std::uint32_t>(std::clamp(std::round(rate), 0.0, 4294967295.0));
}

}  // namespace

SpectrogramColumns::SpectrogramColumns(double sample_rate, std::size_t frames_per_column, std::size_t max_columns)
    : current_(kSpectrogramRows, 0.0),
      sample_rate_(sample_rate),
      frames_per_column_(std::max<std::size_t>(frames_per_column, 1)),
      max_columns_(std::max<std::size_t>(max_columns, 2)) {}

void SpectrogramColumns::add_block(std::span<const double> frame_power) {
    for (std::size_t r = 0; r < kSpectrogramRows; ++r) {
        double sum = 0.0;
        const std::size_t end = std::min((r + 1) * kSpectrogramBinsPerRow, frame_power.size());
        for (std::size_t b = r * kSpectrogramBinsPerRow; b < end; ++b) sum += frame_power[b];
        current_[r] += sum / static_cast<double>(kSpectrogramBinsPerRow);
    }
    ++blocks_in_column_;
    ++total_blocks_;
    if (blocks_in_column_ == frames_per_column_) flush_column();
}

void SpectrogramColumns::flush_column() {
    if (blocks_in_column_ == 0) return;
    for (double value : current_) columns_.push_back(value / static_cast<double>(blocks_in_column_));
    std::fill(current_.begin(), current_.end(), 0.0);
    blocks_in_column_ = 0;
    if (column_count() > max_columns_) halve_columns();
}

void SpectrogramColumns::halve_columns() {
    // An odd column out goes back into the running sum as if its blocks had just
    // been added, so it goes on filling up to the doubled size and every merged
    // column averages the same number of blocks.
    if (column_count() % 2 == 1) {
        const auto last = columns_.end() - static_cast<std::ptrdiff_t>(kSpectrogramRows);
        for (std::size_t r = 0; r < kSpectrogramRows; ++r) {
            current_[r] = last[static_cast<std::ptrdiff_t>(r)] * static_cast<double>(frames_per_column_);
        }
        blocks_in_column_ = frames_per_column_;
        columns_.erase(last, columns_.end());
    }
    const std::size_t pairs = column_count() / 2;
    for (std::size_t p = 0; p < pairs; ++p) {
        const std::size_t a = 2 * p * kSpectrogramRows;
        const std::size_t b = a + kSpectrogramRows;
        for (std::size_t r = 0; r < kSpectrogramRows; ++r) {
            columns_[p * kSpectrogramRows + r] = (columns_[a + r] + columns_[b + r]) / 2.0;
        }
    }
    columns_.resize(pairs * kSpectrogramRows);
    frames_per_column_ *= 2;
}

std::optional<SpectrogramCells> SpectrogramColumns::finish() {
    flush_column();
    // A halving may have put a partial column back into the running sum.
    flush_column();
    if (columns_.empty()) return std::nullopt;

    std::vector<double> db(columns_.size());
    double top = kSpectrogramLowestTopDb;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        db[i] = 10.0 * std::log10(std::max(columns_[i], kSpectrogramPowerFloor));
        top = std::max(top, db[i]);
    }
    const double floor_db = top - kSpectrogramRangeDb;

    SpectrogramCells out;
    out.cells.reserve(db.size());
    for (double value : db) out.cells.push_back(spectrogram_cell(value, floor_db));
    out.columns = column_count();
    out.seconds_per_column = static_cast<double>(kSpectrumBlockFrames * frames_per_column_) / sample_rate_;
    out.duration_seconds =
        static_cast<double>(kSpectrumBlockFrames) * static_cast<double>(total_blocks_) / sample_rate_;
    out.sample_rate = spectrogram_rate(sample_rate_);
    return out;
}

}  // namespace larkspin::analysis
