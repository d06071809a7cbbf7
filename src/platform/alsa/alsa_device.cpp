/*
 * Plays sound on Linux by opening an ALSA PCM directly and turning ALSA's negative results into
 * refusals with a text. Control runs from the factory to a device system, which lists PCMs or
 * picks the default, then to a device, which opens its PCM afresh for each request, and on to a
 * client that owns the open handle until it is destroyed. A client has to be initialized before
 * its events are enabled or its buffer size is asked, because both use the period length that
 * initialization stores. The parsed configuration tree, if there is one, is shared by the system
 * and its devices and lives as long as any of them; a null one means ALSA's system configuration.
 */
#include "platform/alsa/alsa_device.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace larkspin::alsa {

namespace ex = larkspin::exclusive;

namespace {

// EBUSY: another stream holds the hardware; EPERM/EACCES: the device node is
// barred to this user; EINVAL/ENOTSUP: the hardware does not take the shape.
ex::ExclusiveRefusal refusal_for_errno(int e) noexcept {
    switch (e) {
        case EBUSY: return ex::ExclusiveRefusal::Busy;
        case EPERM: case EACCES: return ex::ExclusiveRefusal::NotAllowed;
        case EINVAL: case ENOTSUP: return ex::ExclusiveRefusal::Format;
        // Failures such as ENOENT or ENODEV end here; the text built in device_error still tells
        // them apart.
        default: return ex::ExclusiveRefusal::Unknown;
    }
}

// ALSA's own error numbers lie above errno's range and have no symbolic name.
std::string errno_name(int e) {
    const char* name = strerrorname_np(e);
    return name ? std::string(name) : fmt::format("error {}", e);
}

}  // namespace

ex::DeviceError device_error(int err) {
    // Takes either sign: -EBUSY and EBUSY both give e = 16, the positive form that the refusal
    // switch and the name lookup expect.
    const int e = err < 0 ? -err : err;
    return {fmt::format("{} ({})", snd_strerror(-e), errno_name(e)), refusal_for_errno(e)};
}

namespace {

struct ConfigDeleter {
    void operator()(snd_config_t* c) const { snd_config_delete(c); }
};
using Config = std::shared_ptr<snd_config_t>;

// Parses the file into a new, empty tree, so the result holds what the file defines and nothing of
// the system configuration. A missing file fails with ENOENT's text and the refusal Unknown.
tl::expected<Config, ex::DeviceError> load_config(const std::filesystem::path& file) {
    snd_config_t* top = nullptr;
    if (int err = snd_config_top(&top); err < 0) return tl::unexpected(device_error(err));
    // Owned before the file is opened, so each failure return below also deletes the tree.
    Config owned(top, ConfigDeleter{});
    snd_input_t* in = nullptr;
    if (int err = snd_input_stdio_open(&in, file.c_str(), "r"); err < 0) return tl::unexpected(device_error(err));
    const int err = snd_config_load(top, in);
    // Closed before the result is looked at, so the input is released whether the parse succeeded
    // or not.
    snd_input_close(in);
    if (err < 0) return tl::unexpected(device_error(err));
    return owned;
}

struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Frees the parameter set on every return path. Copying is deleted because two owners would free
// the same pointer. The set describes nothing useful until snd_pcm_hw_params_any fills it with all
// that the PCM can do, so each user calls that first.
struct HwParams {
    HwParams() { snd_pcm_hw_params_malloc(&p); }
    ~HwParams() { snd_pcm_hw_params_free(p); }
    HwParams(const HwParams&) = delete;
    HwParams& operator=(const HwParams&) = delete;
    snd_pcm_hw_params_t* p = nullptr;
};

tl::expected<Pcm, ex::DeviceError> open_pcm(const std::string& name, const Config& config) {
    snd_pcm_t* pcm = nullptr;
    // With a tree, the name is looked up in that tree; without one, in ALSA's global
    // configuration.
    const int err = config ? snd_pcm_open_lconf(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0, config.get())
                           : snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) return tl::unexpected(device_error(err));
    return Pcm(pcm);
}

// S24_4LE here is 24 bits at the top of a 32-bit word, which ALSA calls S32_LE.
snd_pcm_format_t pcm_format(const ex::WaveFormat& w) {
    if (w.sub_format == ex::SubFormat::IeeeFloat) return w.bits_per_sample == 32 ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_UNKNOWN;
    if (w.bits_per_sample == 16 && w.valid_bits == 16) return SND_PCM_FORMAT_S16_LE;
    if (w.bits_per_sample == 24 && w.valid_bits == 24) return SND_PCM_FORMAT_S24_3LE;
    // Both widths share one ALSA format because the 24 valid bits sit at the top of the word. A
    // 32-bit word with 20 valid bits matches no line and becomes UNKNOWN, which restrict_to
    // reports as a Format refusal.
    if (w.bits_per_sample == 32 && (w.valid_bits == 24 || w.valid_bits == 32)) return SND_PCM_FORMAT_S32_LE;
    return SND_PCM_FORMAT_UNKNOWN;
}

// Restricts `hw` to the shape; the first refusal's text.
tl::expected<void, ex::DeviceError> restrict_to(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const ex::WaveFormat& w) {
    const snd_pcm_format_t f = pcm_format(w);
    // No ALSA call has failed here, so EINVAL is supplied by hand: refusal_for_errno maps it to
    // Format, the same refusal a device gives for a shape it does not take.
    if (f == SND_PCM_FORMAT_UNKNOWN) return tl::unexpected(device_error(-EINVAL));
    int err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    // Resampling is switched off before the rate is set; otherwise a PCM with a conversion layer
    // could accept a rate that the hardware does not run at.
    if (err == 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
    if (err == 0) err = snd_pcm_hw_params_set_format(pcm, hw, f);
    if (err == 0) err = snd_pcm_hw_params_set_channels(pcm, hw, w.channels);
    // The last 0 asks for exactly this rate: 96000 on a device that takes only 48000 fails instead
    // of settling on a neighbour. After a failure `hw` stays partly narrowed, so callers start
    // each attempt from a fresh set.
    if (err == 0) err = snd_pcm_hw_params_set_rate(pcm, hw, w.sample_rate, 0);
    if (err < 0) return tl::unexpected(device_error(err));
    return {};
}

class AlsaClient final : public ex::AudioClient {
public:
    explicit AlsaClient(Pcm pcm) : pcm_(std::move(pcm)) {}

    // The native format cut to at most two channels: a device with 8 channels at 48000 reports
    // 48000 and 2, a mono one keeps 1.
    tl::expected<ex::DeviceFormat, ex::DeviceError> mix_format() override {
        auto native = native_format();
        if (!native) return native;
        return ex::DeviceFormat{native->sample_rate, static_cast<std::uint16_t>(std::min<unsigned>(2, native->channels))};
    }

    // The rate nearest 48 kHz and the most channels (at most 8) the device takes.
    tl::expected<ex::DeviceFormat, ex::DeviceError> native_format() {
        HwParams hw;
        if (int err = snd_pcm_hw_params_any(pcm_.get(), hw.p); err < 0) return tl::unexpected(device_error(err));
        unsigned max_ch = 0;
        snd_pcm_hw_params_get_channels_max(hw.p, &max_ch);
        unsigned rate = 48000;
        int dir = 0;
        // Tries 48000, then 44100, then falls back to the lowest rate offered. A device that takes
        // only 88200 and 96000 therefore reports 88200.
        if (snd_pcm_hw_params_test_rate(pcm_.get(), hw.p, rate, 0) < 0) {
            rate = 44100;
            if (snd_pcm_hw_params_test_rate(pcm_.get(), hw.p, rate, 0) < 0) snd_pcm_hw_params_get_rate_min(hw.p, &rate, &dir);
        }
        return ex::DeviceFormat{rate, static_cast<std::uint16_t>(std::min(max_ch, 8u))};
    }

    // Narrows a scratch parameter set and never installs it, so the PCM stays unconfigured and
    // many shapes can be tried in turn before initialize.
    tl::expected<void, ex::DeviceError> is_format_supported(const ex::WaveFormat& w) override {
        HwParams hw;
        if (int err = snd_pcm_hw_params_any(pcm_.get(), hw.p); err < 0) return tl::unexpected(device_error(err));
        return restrict_to(pcm_.get(), hw.p, w);
    }

    // The minimum is taken over everything the device can do, before any format is chosen, so a
    // given format may not reach it. The default period is this class's constant, not a value from
    // the device.
    tl::expected<ex::DevicePeriod, ex::DeviceError> device_period() override {
        HwParams hw;
        if (int err = snd_pcm_hw_params_any(pcm_.get(), hw.p); err < 0) return tl::unexpected(device_error(err));
        unsigned min_us = 0;
        int dir = 0;
        snd_pcm_hw_params_get_period_time_min(hw.p, &min_us, &dir);
        return ex::DevicePeriod{kDefaultPeriod, std::chrono::microseconds{min_us}};
    }

    tl::expected<void, ex::DeviceError> initialize(const ex::WaveFormat& w, std::chrono::microseconds period) override {
        HwParams hw;
        if (int err = snd_pcm_hw_params_any(pcm_.get(), hw.p); err < 0) return tl::unexpected(device_error(err));
        // The shape comes first because a period's time turns into frames only through the rate.
        if (auto r = restrict_to(pcm_.get(), hw.p, w); !r) return r;
        // A zero or negative period is raised to 1 microsecond, which the call below then moves to
        // the nearest period the device has.
        unsigned period_us = static_cast<unsigned>(std::max<std::int64_t>(period.count(), 1));
        int dir = 0;
        unsigned periods = 2;
        int err = snd_pcm_hw_params_set_period_time_near(pcm_.get(), hw.p, &period_us, &dir);
        if (err == 0) err = snd_pcm_hw_params_set_periods_near(pcm_.get(), hw.p, &periods, &dir);
        if (err == 0) err = snd_pcm_hw_params(pcm_.get(), hw.p);
        if (err < 0) return tl::unexpected(device_error(err));
        snd_pcm_uframes_t frames = 0;
        // Read back because the device may have rounded the request. At 48000 Hz a period of 10 ms
        // is 480 frames, and two periods make a buffer of 960.
        snd_pcm_hw_params_get_period_size(hw.p, &frames, &dir);
        period_frames_ = static_cast<std::uint32_t>(frames);
        return {};
    }

    tl::expected<void, ex::DeviceError> enable_event() override {
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        int err = snd_pcm_sw_params_current(pcm_.get(), sw);
        // Started explicitly after priming; wakes once a whole period is free.
        if (err == 0) err = snd_pcm_sw_params_set_start_threshold(pcm_.get(), sw, ~snd_pcm_uframes_t{0} >> 1);
        // With two periods of 480 frames, wait returns once 480 are free, which is room for one
        // write of buffer_size frames.
        if (err == 0) err = snd_pcm_sw_params_set_avail_min(pcm_.get(), sw, period_frames_);
        if (err == 0) err = snd_pcm_sw_params(pcm_.get(), sw);
        if (err < 0) return tl::unexpected(device_error(err));
        return {};
    }

    // Returns one period, the amount to write per wake-up, not ALSA's whole buffer. Before
    // initialize has succeeded the length is 0 and the call fails.
    tl::expected<std::uint32_t, ex::DeviceError> buffer_size() override {
        if (period_frames_ == 0) return tl::unexpected(device_error(-EBADFD));
        return period_frames_;
    }

    tl::expected<void, ex::DeviceError> write(std::span<const std::uint8_t> bytes, std::uint32_t frames) override {
        const std::uint8_t* at = bytes.data();
        // Derived from the caller's sizes: 2880 bytes for 480 frames gives 6 bytes a frame. Zero
        // frames skip the division and the loop, and the call succeeds.
        const std::size_t frame_bytes = frames == 0 ? 0 : bytes.size() / frames;
        snd_pcm_uframes_t left = frames;
        while (left > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_.get(), at, left);
            if (n == -EPIPE || n == -ESTRPIPE) {
                // A late period is a glitch, not a lost device: recover and go on.
                if (int err = snd_pcm_recover(pcm_.get(), static_cast<int>(n), 1); err < 0) {
                    return tl::unexpected(device_error(err));
                }
                if (int err = snd_pcm_start(pcm_.get()); err < 0 && err != -EBADFD) return tl::unexpected(device_error(err));
                continue;
            }
            if (n < 0) return tl::unexpected(device_error(static_cast<int>(n)));
            // ALSA may take fewer frames than offered. If it takes 300 of 480, 180 are left and
            // `at` moves on by 300 * 6 = 1800 bytes.
            left -= static_cast<snd_pcm_uframes_t>(n);
            at += static_cast<std::size_t>(n) * frame_bytes;
        }
        return {};
    }

    tl::expected<void, ex::DeviceError> start() override {
        if (int err = snd_pcm_start(pcm_.get()); err < 0) return tl::unexpected(device_error(err));
        return {};
    }

    tl::expected<void, ex::DeviceError> stop() override {
        // Drop discards the frames still queued instead of playing them out.
        if (int err = snd_pcm_drop(pcm_.get()); err < 0) return tl::unexpected(device_error(err));
        return {};
    }

    tl::expected<void, ex::DeviceError> wait(std::chrono::milliseconds timeout) override {
        const int r = snd_pcm_wait(pcm_.get(), static_cast<int>(timeout.count()));
        if (r == 1) return {};
        // A timeout is a result of 0 and has no errno, so its error is built from text alone and
        // not through device_error.
        if (r == 0) return tl::unexpected(ex::DeviceError{"timed out waiting for the device"});
        if (r == -EPIPE || r == -ESTRPIPE) return {};  // the write that follows recovers
        return tl::unexpected(device_error(r));
    }

private:
    static constexpr std::chrono::microseconds kDefaultPeriod{10'000};
    Pcm pcm_;
    std::uint32_t period_frames_ = 0;
};

// Holds a name and the shared tree but no open handle, so listing devices does not occupy the
// hardware.
class AlsaDevice final : public ex::Device {
public:
    AlsaDevice(std::string pcm, std::string description, Config config)
        : pcm_(std::move(pcm)), description_(std::move(description)), config_(std::move(config)) {}

    tl::expected<std::string, ex::DeviceError> friendly_name() override { return description_; }
    const std::string& pcm_name() const noexcept { return pcm_; }

    tl::expected<ex::DeviceFormat, ex::DeviceError> endpoint_format() override {
        auto pcm = open_pcm(pcm_, config_);
        if (!pcm) return tl::unexpected(pcm.error());
        // The temporary client closes the PCM as this statement ends, which leaves the device free
        // for a later activate.
        return AlsaClient(std::move(*pcm)).native_format();
    }

    tl::expected<std::unique_ptr<ex::AudioClient>, ex::DeviceError> activate() override {
        auto pcm = open_pcm(pcm_, config_);
        if (!pcm) return tl::unexpected(pcm.error());
        return std::make_unique<AlsaClient>(std::move(*pcm));
    }

private:
    std::string pcm_;
    std::string description_;
    Config config_;
};

std::string first_line(const char* text) {
    std::string s(text ? text : "");
    return s.substr(0, s.find('\n'));
}

class AlsaSystem final : public ex::DeviceSystem {
public:
    AlsaSystem(AlsaOptions options, Config config) : options_(std::move(options)), config_(std::move(config)) {}

    tl::expected<std::vector<std::unique_ptr<ex::Device>>, ex::DeviceError> active_render_devices() override {
        std::vector<std::unique_ptr<ex::Device>> out;
        if (config_) {
            // PCMs the configuration defines; the description is the hint's, else the name.
            snd_config_t* pcms = nullptr;
            // A configuration that defines no PCMs gives an empty list, not an error.
            if (snd_config_search(config_.get(), "pcm", &pcms) < 0) return out;
            snd_config_iterator_t i, next;
            snd_config_for_each(i, next, pcms) {
                snd_config_t* entry = snd_config_iterator_entry(i);
                const char* id = nullptr;
                snd_config_get_id(entry, &id);
                std::string name = id ? id : "";
                snd_config_t* desc = nullptr;
                const char* text = nullptr;
                std::string friendly = name;
                if (snd_config_search(entry, "hint.description", &desc) == 0 && snd_config_get_string(desc, &text) == 0) {
                    friendly = first_line(text);
                }
                out.push_back(std::make_unique<AlsaDevice>(name, friendly, config_));
            }
            return out;
        }
        void** hints = nullptr;
        if (int err = snd_device_name_hint(-1, "pcm", &hints); err < 0) return tl::unexpected(device_error(err));
        for (void** h = hints; *h != nullptr; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            char* desc = snd_device_name_get_hint(*h, "DESC");
            char* io = snd_device_name_get_hint(*h, "IOID");
            // ALSA leaves IOID out when a PCM works in both directions, so null counts as output
            // too.
            const bool output = io == nullptr || std::string(io) == "Output";
            // Keeps names that begin with "hw:". Others, such as "plughw:" or "default", go
            // through conversion or mixing.
            if (name && output && std::string(name).rfind("hw:", 0) == 0) {
                out.push_back(std::make_unique<AlsaDevice>(name, first_line(desc ? desc : name), nullptr));
            }
            // The hint strings are allocated for the caller. The device has copied the name and
            // description by now, so freeing them here is due, also for entries that were passed
            // over.
            free(name);
            free(desc);
            free(io);
        }
        snd_device_name_free_hint(hints);
        return out;
    }

    tl::expected<std::unique_ptr<ex::Device>, ex::DeviceError> default_device() override {
        // Opened once now so that a missing default fails here, not mid-negotiation;
        // a busy one is still returned so the negotiation reports it as busy.
        if (auto pcm = open_pcm(options_.default_pcm, config_);
            !pcm && pcm.error().refusal != ex::ExclusiveRefusal::Busy) {
            return tl::unexpected(pcm.error());
        }
        std::string friendly = options_.default_pcm;
        // Listing only serves to find a description. If it fails, or no entry has exactly this
        // name, the PCM's own name is shown.
        if (auto listed = active_render_devices()) {
            for (auto& d : *listed) {
                // The cast holds because active_render_devices creates no other device type; a new
                // type added there would break it.
                auto* alsa = static_cast<AlsaDevice*>(d.get());
                if (alsa->pcm_name() == options_.default_pcm) friendly = *alsa->friendly_name();
            }
        }
        return std::make_unique<AlsaDevice>(options_.default_pcm, friendly, config_);
    }

private:
    AlsaOptions options_;
    Config config_;
};

}  // namespace

ex::DeviceSystemFactory device_system(AlsaOptions options) {
    // The options are copied into the factory, which may outlive the caller's. Each call reads the
    // configuration file again, and a file that fails to load fails the call instead of falling
    // back to the system configuration.
    return [options]() -> tl::expected<std::unique_ptr<ex::DeviceSystem>, ex::DeviceError> {
        Config config;
        if (options.config_file) {
            auto loaded = load_config(*options.config_file);
            if (!loaded) return tl::unexpected(loaded.error());
            config = *loaded;
        }
        return std::make_unique<AlsaSystem>(options, config);
    };
}

}  // namespace larkspin::alsa
