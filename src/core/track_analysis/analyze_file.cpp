#include "core/track_analysis/analyze_file.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio_format/decoder_open.hpp"
#include "core/logging/log.hpp"
#include "core/track_analysis/channel_weights.hpp"

namespace larkspin::analysis {

namespace {

constexpr std::string_view kDriverLogTarget = "larkspin::analysis";

// Everything the measures accumulate over the file; created from the first
// decoded buffer, whose rate and layout every later buffer is taken to share.
class FileMeasures {
public:
    FileMeasures(std::uint32_t sample_rate, const media::ChannelsDesc& layout)
        : weights_(loudness_weights(layout)), decimation_(decimation_for(sample_rate)) {
        (void)sample_rate;
    }

    std::size_t channel_count() const { return weights_.size(); }

    void push(const std::vector<float>& interleaved) {
        const std::size_t channels = channel_count();
        const std::size_t frames = interleaved.size() / channels;
        for (std::size_t f = 0; f < frames; ++f) push_frame(&interleaved[f * channels], channels);
        total_frames_ += frames;
    }

    std::uint64_t total_frames() const { return total_frames_; }

    AnalysisResult finish() const {
        AnalysisResult result;
        result.peak = peak_;
        return result;
    }

private:
    void push_frame(const float* frame, std::size_t channels) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            peak_ = std::max(peak_, std::fabs(static_cast<double>(frame[c])));
            sum += frame[c];
        }
        const float mono = sum / static_cast<float>(channels);
        // The boxcar average runs on across buffers; a partial group at the end of
        // the file is dropped.
        mono_sum_ += mono;
        if (++mono_count_ == decimation_.factor) {
            mono_sum_ = 0.0f;
            mono_count_ = 0;
        }
    }

    std::vector<double> weights_;
    Decimation decimation_;
    double peak_ = 0.0;
    float mono_sum_ = 0.0f;
    std::uint32_t mono_count_ = 0;
    std::uint64_t total_frames_ = 0;
};

bool ends_stream(const media::Error& error) {
    return error.kind == media::Error::Kind::ResetRequired || error.is_unexpected_eof();
}

}  // namespace

tl::expected<AnalysisResult, std::string> analyze_file(const std::filesystem::path& path) {
    auto opened = host_impl::open_file_decoder(path);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    std::optional<FileMeasures> measures;
    std::vector<float> samples;
    for (;;) {
        auto packet = opened->reader->next_packet();
        if (!packet) {
            if (ends_stream(packet.error())) break;
            return tl::unexpected("next_packet: " + packet.error().display());
        }
        if (!*packet) break;
        if ((*packet)->track_id != opened->track_id) continue;
        auto decoded = opened->decoder->decode(**packet);
        if (!decoded) {
            if (decoded.error().kind == media::Error::Kind::ResetRequired) break;
            if (decoded.error().kind == media::Error::Kind::Decode) {
                log::warn(kDriverLogTarget, "analysis: decode error, skipping packet",
                          {{"error", decoded.error().display()}});
                continue;
            }
            return tl::unexpected("decode: " + decoded.error().display());
        }
        const media::AudioBuffer& buffer = **decoded;
        if (!measures) measures.emplace(std::max<std::uint32_t>(buffer.rate(), 1), buffer.channels());
        samples.clear();
        buffer.append_interleaved_f32(samples);
        measures->push(samples);
    }
    if (!measures || measures->total_frames() == 0) return tl::unexpected(std::string("no samples decoded"));
    return measures->finish();
}

}  // namespace larkspin::analysis
