#pragma once
// The time-frequency picture of a whole file: the power spectra of its 4096-frame
// blocks folded into 256 frequency rows and averaged into a bounded number of
// time columns, then mapped onto 8-bit cells over a fixed 120 dB range. Memory
// stays at about twice the requested width of columns whatever the file's length:
// when the columns outgrow their limit, neighbouring pairs are merged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace larkspin::analysis {

inline constexpr std::size_t kSpectrumBlockFrames = 4096;
inline constexpr std::size_t kSpectrumBins = kSpectrumBlockFrames / 2 + 1;
inline constexpr std::size_t kSpectrogramRows = 256;
// The dynamic range mapped onto the cells 0..255.
inline constexpr double kSpectrogramRangeDb = 120.0;

// The finished picture: `cells` holds `columns` × `rows` bytes, column by
// column, lowest frequency row first.
struct SpectrogramCells {
    std::vector<std::uint8_t> cells;
    std::size_t columns = 0;
    std::size_t rows = kSpectrogramRows;
    double seconds_per_column = 0.0;
    double duration_seconds = 0.0;  // of the whole blocks seen
    std::uint32_t sample_rate = 0;
};

class SpectrogramColumns {
public:
    // `frames_per_column` blocks make one column and `max_columns` is the count
    // above which columns are merged pairwise (raised to 1 and 2 when smaller).
    SpectrogramColumns(double sample_rate, std::size_t frames_per_column, std::size_t max_columns);

    // One block's power per FFT bin (kSpectrumBins values, channels summed);
    // silent blocks are drawn too.
    void add_block(std::span<const double> frame_power);

    // Closes the current column, if it holds a block, and merges pairs of columns
    // when there are too many.
    void flush_column();

    // None when no column formed (less than one block seen).
    std::optional<SpectrogramCells> finish();

    std::size_t frames_per_column() const { return frames_per_column_; }
    std::size_t column_count() const { return columns_.size() / kSpectrogramRows; }

private:
    void halve_columns();

    std::vector<double> current_;
    std::vector<double> columns_;
    double sample_rate_ = 0.0;
    std::size_t frames_per_column_ = 1;
    std::size_t max_columns_ = 2;
    std::size_t blocks_in_column_ = 0;
    std::uint64_t total_blocks_ = 0;
};

}  // namespace larkspin::analysis
