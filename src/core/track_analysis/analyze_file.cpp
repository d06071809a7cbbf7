/*
 * Feeds every decoded buffer of a file to the loudness, rhythm, key and spectrum meters and
 * gathers their findings in one `AnalysisResult`. `analyze_file` opens the decoder and runs
 * `decode_pass`, whose callback builds `FileMeasures` on the first buffer and pushes samples into
 * it; `finish` is read once the pass has ended. Loudness, peak and spectrum work at the full rate,
 * rhythm and key on a mono mix at the reduced rate.
 */
#include "core/track_analysis/analyze_file.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis/key.hpp"
#include "core/analysis/loudness.hpp"
#include "core/analysis/rhythm.hpp"
#include "core/analysis/spectrum.hpp"
#include "core/audio_format/decoder_open.hpp"
#include "core/base/program_stop.hpp"
#include "core/logging/log.hpp"
#include "core/track_analysis/channel_weights.hpp"
#include "core/track_analysis/decode_pass.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kDriverLogTarget = "larkspin::analysis";

// Everything the measures accumulate over the file; created from the first
// decoded buffer, whose rate and layout every later buffer is taken to share.
class FileMeasures {
public:
    // Members are initialised in the order they are declared, and `channels_` and `decimation_`
    // feed the later ones, so both must stay declared ahead of the meters.
    FileMeasures(std::uint32_t sample_rate, const media::ChannelsDesc& layout)
        : channels_(loudness_weights(layout).size()),
          decimation_(decimation_for(sample_rate)),
          loudness_(static_cast<double>(sample_rate), loudness_weights(layout)),
          rhythm_(decimation_.reduced_rate),
          key_(decimation_.reduced_rate),
          spectrum_(static_cast<double>(sample_rate), channels_) {}

    void push(std::span<const float> interleaved) {
        loudness_.push(interleaved);
        // The weight list that sets `channels_` is never empty, so this cannot divide by zero.
        const std::size_t frames = interleaved.size() / channels_;
        for (std::size_t f = 0; f < frames; ++f) push_frame(interleaved.subspan(f * channels_, channels_));
        total_frames_ += frames;
    }

    std::uint64_t total_frames() const { return total_frames_; }

    AnalysisResult finish() const {
        AnalysisResult result;
        result.loudness_lufs = loudness_.finish();
        // A track measured at -23 LUFS gets a gain of +5 dB.
        if (result.loudness_lufs) result.replay_gain_db = replay_gain_for(*result.loudness_lufs);
        result.rhythm = rhythm_.finish();
        // Copied only when a tempo was found, so that callers see an absent value instead of a
        // number that means nothing.
        if (result.rhythm.found) {
            result.bpm = result.rhythm.bpm;
            result.bpm_confidence = result.rhythm.confidence;
        }
        if (result.rhythm.has_energy) result.energy = result.rhythm.energy;
        result.beats = result.rhythm.beats;
        auto key = key_.finish();
        result.key_profile = key.profile;
        result.key = key.key;
        result.bandwidth = spectrum_.bandwidth();
        result.peak = peak_;
        return result;
    }

private:
    void push_frame(std::span<const float> frame) {
        float sum = 0.0f;
        for (const float sample : frame) {
            // The peak is taken per channel, before the mix, because channels can cancel: 0.8 and
            // -0.8 average to 0 but still peak at 0.8.
            peak_ = std::max(peak_, std::fabs(static_cast<double>(sample)));
            sum += sample;
        }
        spectrum_.push_frame(frame);
        const float mono = sum / static_cast<float>(frame.size());
        // The boxcar average runs on across buffers; a partial group at the end of
        // the file is dropped.
        mono_sum_ += mono;
        // At 44100 Hz the factor is 4, so every four mono samples become one at 11025 Hz. Rhythm
        // and key always receive the same reduced samples.
        if (++mono_count_ == decimation_.factor) {
            const float reduced = mono_sum_ / static_cast<float>(mono_count_);
            rhythm_.push(reduced);
            key_.push(reduced);
            mono_sum_ = 0.0f;
            mono_count_ = 0;
        }
    }

    std::size_t channels_;
    Decimation decimation_;
    LoudnessMeter loudness_;
    RhythmAnalyzer rhythm_;
    KeyAnalyzer key_;
    SpectrumAnalyzer spectrum_;
    double peak_ = 0.0;
    float mono_sum_ = 0.0f;
    std::uint32_t mono_count_ = 0;
    std::uint64_t total_frames_ = 0;
};


}  // namespace

tl::expected<AnalysisResult, std::string> analyze_file(const std::filesystem::path& path) {
    auto opened = host_impl::open_file_decoder(path);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    std::optional<FileMeasures> measures;
    auto passed = decode_pass(*opened, {kDriverLogTarget, "analysis: decode error, skipping packet"},
                              [&](const media::AudioBuffer& buffer, std::span<const float> samples) {
                                  // Rate and layout are taken from the first buffer. A rate of 0
                                  // is raised to 1, the least that `decimation_for` accepts.
                                  if (!measures) measures.emplace(std::max<std::uint32_t>(buffer.rate(), 1), buffer.channels());
                                  measures->push(samples);
                                  // A long file is not read to its end once the program is closing.
                                  return base::program_stop_requested() ? PassStep::Stop : PassStep::Go;
                              });
    if (!passed) return tl::unexpected(std::move(passed.error()));
    // A false value means the callback stopped the pass. What was measured so far covers only part
    // of the file, so it is dropped and an error returned.
    if (!*passed) return tl::unexpected(std::string(kStoppedByExit));
    // The pass can end normally without delivering a buffer, or with empty ones only; neither
    // leaves anything to measure.
    if (!measures || measures->total_frames() == 0) return tl::unexpected(std::string("no samples decoded"));
    return measures->finish();
}

}  // namespace larkspin::analysis
