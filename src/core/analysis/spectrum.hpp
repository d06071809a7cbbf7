#pragma once
// The averaged power spectrum of a whole file and the "wall" search on it: a
// lossy encoder cuts the band above some frequency (usually 16 to 20 kHz), so a
// lossless file whose spectrum falls by 20 dB or more above 11 kHz and stays
// down to the top of the band was made from a lossy source.
//
// Streaming: construct with the file's own rate and channel count, push the
// decoded audio as interleaved frames in blocks of any length (only the order of
// the frames matters, never where one block ends), then take `bandwidth()` once.
// Blocks of 4096 frames per channel are windowed (periodic Hann) and transformed;
// blocks whose mean level is below -60 dB are left out of the average so that
// fade-outs and gaps do not pull it down. Deterministic: the same frames give
// the same verdict bit for bit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/dsp/fft.hpp"

namespace larkspin::analysis {

enum class WallVerdict : std::uint8_t {
    NoWall = 0,
    Wall = 1,
    NotMeasured = 2,  // no block above the silence level was seen
};

struct BandwidthVerdict {
    WallVerdict verdict = WallVerdict::NotMeasured;
    double cutoff_hz = 0.0;   // the best candidate (bin × bin width); worth storing only for a wall
    double drop_db = 0.0;     // the level difference across that candidate; 0 when no search ran
    double nyquist_hz = 0.0;  // sample_rate / 2
    bool operator==(const BandwidthVerdict&) const = default;
};

class SpectrumAnalyzer {
public:
    static constexpr std::size_t kBlockFrames = 4096;
    static constexpr std::size_t kBins = kBlockFrames / 2 + 1;

    // `sample_rate` in Hz (positive); `channels` is taken as at least 1.
    SpectrumAnalyzer(double sample_rate, std::size_t channels);

    // One frame: sample c goes to channel c (extra samples are ignored, missing
    // ones leave that channel's previous value).
    void push_frame(std::span<const float> frame);
    // Interleaved frames; a trailing partial frame is ignored.
    void push(std::span<const float> interleaved);

    // The verdict over every block completed so far (a partial last block is not
    // counted). Call once, at the end.
    BandwidthVerdict bandwidth() const;

private:
    void process_block();

    double sample_rate_;
    std::optional<dsp::Fft> fft_;  // none when planning failed: every block is then abandoned
    std::vector<float> window_;
    std::vector<std::vector<float>> channel_buffers_;
    std::size_t pos_ = 0;
    std::vector<double> power_sum_;
    std::vector<double> frame_power_;
    std::uint64_t counted_ = 0;
};

}  // namespace larkspin::analysis
