/*
 * Turns one decoding pass over a local file into a spectrogram. The analyzer is built when the
 * first buffer arrives, because its rate and channel count come from the decoded audio. Each later
 * packet goes through the same callback, which feeds the analyzer, counts frames, reports progress
 * and then reads the cancel flag. After the pass the analyzer is finished into the picture, unless
 * the pass was stopped, which answers with none.
 */
#include "app/library/spectrogram/render_file.hpp"

#include <algorithm>
#include <vector>

#include "app/tasks/registry.hpp"
#include "core/analysis/spectrum.hpp"
#include "core/audio_format/decoder_open.hpp"
#include "core/track_analysis/decode_pass.hpp"

namespace larkspin::library::spectrogram {

namespace {

constexpr std::string_view kRenderLogTarget = "larkspin::spectrogram";

// Division rounded up, for b above 0: ceil_div(10, 4) is 13 / 4 = 3, and ceil_div(0, b) is 0 for
// any b.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Everything a render accumulates, made from the first decoded buffer.
struct RenderState {
    larkspin::analysis::SpectrumAnalyzer analyzer;
    std::size_t channels = 1;
    std::uint64_t expected_frames = 0;  // 0 when the length is unknown
};

RenderState start_render(const media::AudioBuffer& first, const host_impl::OpenedDecoder& opened,
                         const RenderRequest& request) {
    // Both values are kept at 1 or more: the channel count later divides the sample count, so a
    // zero there must not get through.
    const std::uint32_t rate = std::max<std::uint32_t>(first.rate(), 1);
    const std::size_t channels = std::max<std::size_t>(first.channel_count(), 1);
    std::uint64_t expected = 0;
    if (opened.frame_count) {
        // The decoder's own frame count wins over the library's duration. Without it, 2500 ms at
        // 44100 Hz gives 44100 * 2500 / 1000 = 110250 frames; multiplying first keeps the fraction
        // of a second.
        expected = *opened.frame_count;
    } else if (request.duration_ms && *request.duration_ms > 0) {
        expected = static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(*request.duration_ms) / 1000;
    }
    const std::uint64_t width = std::max<std::uint32_t>(request.width, 1);
    const std::uint64_t blocks =
        std::max<std::uint64_t>(ceil_div(expected, larkspin::analysis::kSpectrumBlockFrames), 1);
    // Enough blocks share a column for the expected length to fit the width: 10000 blocks at width
    // 900 give 12 per column, so 834 columns. An unknown length counts as one block and starts at
    // 1 per column. The limit of twice the width leaves room when the length was unknown or too
    // low.
    const std::uint64_t frames_per_column = std::max<std::uint64_t>(ceil_div(blocks, width), 1);
    return RenderState{
        larkspin::analysis::SpectrumAnalyzer::with_spectrogram(rate, channels, frames_per_column, 2 * width), channels,
        expected};
}

// Percent done, reported only when it changes; never 100 before the end.
class ProgressReport {
public:
    explicit ProgressReport(TaskHandle* task) : task_(task) {}
    void update(std::uint64_t processed, std::uint64_t expected) {
        if (task_ == nullptr || expected == 0) return;
        // 500 of 1500 frames report 33. A file that runs past its expected length would reach 100,
        // so the value stops at 99.
        const std::uint64_t percent = std::min<std::uint64_t>(std::min(processed, expected) * 100 / expected, 99);
        if (last_ && *last_ == percent) return;
        last_ = percent;
        task_->set_progress(percent, 100);
    }

private:
    TaskHandle* task_;
    std::optional<std::uint64_t> last_;
};


}  // namespace

tl::expected<std::optional<larkspin::analysis::Spectrogram>, std::string> render_file(const RenderRequest& request) {
    auto opened = host_impl::open_file_decoder(request.path);
    if (!opened) return tl::unexpected(std::move(opened.error()));
    std::optional<RenderState> render;
    std::uint64_t processed = 0;
    ProgressReport progress(request.task);
    auto passed = larkspin::analysis::decode_pass(
        *opened, {kRenderLogTarget, "spectrogram: decode error, skipping packet"},
        [&](const media::AudioBuffer& buffer, std::span<const float> samples) {
            // Must come before the lines below, which dereference the state; later buffers reuse
            // it.
            if (!render) render.emplace(start_render(buffer, *opened, request));
            render->analyzer.push(samples);
            // The span counts samples over all channels: 2304 samples in stereo advance the count
            // by 1152 frames.
            processed += samples.size() / render->channels;
            progress.update(processed, render->expected_frames);
            const bool cancelled = request.cancel != nullptr && request.cancel->load();
            return cancelled ? larkspin::analysis::PassStep::Stop : larkspin::analysis::PassStep::Go;
        });
    if (!passed) return tl::unexpected(std::move(passed.error()));
    if (!*passed) return std::nullopt;
    std::optional<larkspin::analysis::Spectrogram> picture;
    if (render) picture = render->analyzer.finish();
    // Covers both a pass that delivered no buffer and an analyzer that had no picture to give.
    if (!picture) return tl::unexpected(std::string("no samples decoded"));
    return picture;
}

}  // namespace larkspin::library::spectrogram
