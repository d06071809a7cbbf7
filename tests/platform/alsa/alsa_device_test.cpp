/*
 * Runs the exclusive output path against ALSA without sound hardware, using a private
 * configuration file whose sinks discard audio or write it to a file. One test plays a generated
 * tone through the real output thread and compares the captured file with it sample by sample. The
 * others probe a sink, ask for a default that does not exist, open a stream directly to see its
 * period, and map errno values to refusal reasons. Each test that touches a device writes its own
 * configuration into a temporary folder that must outlive the output.
 */
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <vector>

#include <fmt/format.h>

#include "core/audio/exclusive/output_thread.hpp"
#include "core/audio/exclusive/probe.hpp"
#include "platform/alsa/alsa_device.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::alsa {
namespace {

namespace ex = larkspin::exclusive;

// A tone of `count` samples; tells the test when its last sample was taken.
class ToneFeed final : public ex::RenderFeed {
public:
    // An empty list is allowed, but then the future from drained() never becomes ready, because
    // pop returns before reaching the promise.
    explicit ToneFeed(std::vector<float> samples) : samples_(std::move(samples)) {}
    Controls controls() noexcept override { return {}; }
    // Hands out the next sample as the raw bits of its float, so nothing is rounded on the way.
    // Taking the last sample fulfils the promise, and told_ keeps that to one time, since a second
    // set_value would throw out of a noexcept function.
    bool pop(std::uint32_t& e) noexcept override {
        if (next_ >= samples_.size()) return false;
        std::memcpy(&e, &samples_[next_++], 4);
        if (next_ == samples_.size() && !told_.exchange(true)) drained_.set_value();
        return true;
    }
    // Cannot wrap, because next_ stops at the size. The index is not atomic, so pop, queued and
    // discard_all must not run at the same time on different threads.
    std::size_t queued() const noexcept override { return samples_.size() - next_; }
    void discard_all() noexcept override { next_ = samples_.size(); }
    void add_consumed(std::uint64_t n) noexcept override { consumed += n; }
    // Can be called once per feed, as a promise gives out its future a single time.
    std::future<void> drained() { return drained_.get_future(); }
    std::atomic<std::uint64_t> consumed{0};

private:
    std::vector<float> samples_;
    std::size_t next_ = 0;
    std::atomic<bool> told_{false};
    std::promise<void> drained_;
};

std::filesystem::path write_config(const std::filesystem::path& dir) {
    // The sink named tone writes what it receives to out.raw in front of a null device, and quiet
    // drops it. The tests select sinks by their hint descriptions, so those texts must match. The
    // temporary stream closes at the end of the statement, which leaves the file complete before
    // its path is returned.
    const auto path = dir / "asound.conf";
    std::ofstream(path) << "pcm.tone {\n  type file\n  slave { pcm { type null } }\n  file \""
                        << (dir / "out.raw").string()
                        << "\"\n  format \"raw\"\n  hint { description \"Test Tone Sink\" }\n}\n"
                           "pcm.quiet {\n  type null\n  hint { description \"Quiet Sink\" }\n}\n";
    return path;
}

TEST(AlsaExclusive, RenderLoopWritesAToneToAConfiguredPcm) {
    test::TempDir dir;
    AlsaOptions options{write_config(dir.path()), "quiet"};
    std::vector<float> tone(48000 * 2 / 10);  // 100 ms of 48 kHz stereo
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // Integer division i / 2 gives both samples of a frame the same value: samples 2 and 3
        // both belong to frame 1. At 1000 Hz and 48000 frames per second a cycle takes 48 frames.
        tone[i] = 0.5F * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i / 2) / 48000.0));
    }
    auto feed = std::make_shared<ToneFeed>(tone);
    auto drained = feed->drained();
    ex::ExclusiveOutputOptions opt;
    opt.devices = device_system(options);
    opt.feed = feed;
    opt.requested_device = "Test Tone Sink";
    opt.request = ex::ExclusiveRequest{std::nullopt, 48000, false};
    std::optional<ex::OpenedFormat> opened;
    // Captures opened by reference, so it is declared before output and is read after the thread
    // has been joined.
    opt.publish_format = [&opened](const ex::OpenedFormat& f) { opened = f; };
    auto output = ex::start_output(std::move(opt));
    ASSERT_TRUE(output) << output.error().display();
    EXPECT_EQ(output->opened_device(), "Test Tone Sink");
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Joining first means the output thread is finished before its format, its count and the file
    // are looked at.
    output->stop_and_join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->sample_rate, 48000u);
    EXPECT_EQ(opened->channels, 8);  // the null sink takes any count: its widest shape (capped at 8) comes first
    EXPECT_EQ(opened->sample_kind, 1);  // the null sink takes F32, the first format tried
    EXPECT_EQ(feed->consumed.load(), tone.size());

    // The file holds the primed silence, then the tone sample for sample.
    std::ifstream in(dir.path() / "out.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> written(bytes.size() / 4);
    std::memcpy(written.data(), bytes.data(), written.size() * 4);
    auto first = std::find_if(written.begin(), written.end(), [](float x) { return x != 0.0F; });
    ASSERT_NE(first, written.end());
    // Frame 0 of the tone is two zero samples that look like the silence before it, so the first
    // nonzero sample is tone[2] and the start lies two earlier. The comparison treats the file as
    // one flat run of samples, so the eight-channel shape does not matter: 9600 samples fill 1200
    // whole frames.
    const auto start = static_cast<std::size_t>(first - written.begin()) - 2;  // the tone starts at sin(0) = 0
    ASSERT_GE(written.size(), start + tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(written[start + i], tone[i]) << i;
}

TEST(AlsaExclusive, ProbeAndMissingDefault) {
    test::TempDir dir;
    AlsaOptions options{write_config(dir.path()), "quiet"};
    auto probe = ex::probe_device(device_system(options), std::string("Quiet Sink"));
    ASSERT_TRUE(probe) << probe.error();
    ASSERT_EQ(probe->formats.size(), 4u);
    EXPECT_EQ(probe->formats[0].label, "F32");
    EXPECT_EQ(probe->sample_rates.front(), 44100u);

    // No device is requested here, so the output falls back to the configured default, which the
    // file does not define. The error has to name that step at its very start, which rfind with
    // position 0 checks.
    AlsaOptions absent{write_config(dir.path()), "no_such_pcm"};
    ex::ExclusiveOutputOptions opt;
    opt.devices = device_system(absent);
    opt.feed = std::make_shared<ToneFeed>(std::vector<float>{});
    auto output = ex::start_output(std::move(opt));
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().text.rfind("default render device: ", 0), 0u) << output.error().text;
    EXPECT_EQ(output.error().reason, ex::ExclusiveRefusal::Unknown);
}

// The period handed to the hardware is the default 10 ms in microseconds, so a
// 48 kHz stream runs 480-frame periods; a slip in units shows as a period a
// tenth or ten times as long.
TEST(AlsaExclusive, AStreamRunsTheDefaultPeriodInFrames) {
    test::TempDir dir;
    AlsaOptions options{write_config(dir.path()), "quiet"};
    auto device = ex::session::select_device(device_system(options), std::string("Quiet Sink"));
    ASSERT_TRUE(device) << device.error().text;
    const auto format = ex::ExclusiveSampleFormat::S16_LE;
    auto stream = ex::session::open_session(**device, format, 2, ex::session::wave_format(format, 48000, 2));
    ASSERT_TRUE(stream) << stream.error().text;
    // 48000 frames per second times 0.010 seconds is 480.
    EXPECT_EQ(stream->buffer_frames, 480u);
}

TEST(AlsaExclusive, ErrnoBecomesTheRefusalCode) {
    // The codes are negative, as ALSA returns them. ENODEV and EIO stand for errors without a
    // reason of their own, which become Unknown.
    const std::pair<int, ex::ExclusiveRefusal> cases[] = {{-EBUSY, ex::ExclusiveRefusal::Busy},
                                                          {-EACCES, ex::ExclusiveRefusal::NotAllowed},
                                                          {-EPERM, ex::ExclusiveRefusal::NotAllowed},
                                                          {-EINVAL, ex::ExclusiveRefusal::Format},
                                                          {-ENOTSUP, ex::ExclusiveRefusal::Format},
                                                          {-ENODEV, ex::ExclusiveRefusal::Unknown},
                                                          {-EIO, ex::ExclusiveRefusal::Unknown}};
    for (auto [err, want] : cases) {
        const ex::DeviceError failure = device_error(err);
        // strerrorname_np wants the positive number, hence the sign change. For -EBUSY the text is
        // "Device or resource busy (EBUSY)".
        EXPECT_EQ(failure.text, fmt::format("{} ({})", snd_strerror(err), strerrorname_np(-err))) << err;
        EXPECT_EQ(ex::refusal_reason(ex::ExclusiveError::device("start_stream: ", failure)), want) << err;
    }
}

}  // namespace
}  // namespace larkspin::alsa
