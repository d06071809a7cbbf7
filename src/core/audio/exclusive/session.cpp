/*
 * Picks a render device, finds a wave format it accepts and starts a stream in that format, as
 * three separate functions. Failures come back as values: probe_support passes on the device's own
 * error, while the other two put the name of the failed step in front of it. open_session
 * activates its own client, so nothing carries over from the client used for probing except the
 * format.
 */
#include "core/audio/exclusive/session.hpp"

#include <algorithm>
#include <vector>

#include "core/logging/log.hpp"

namespace larkspin::exclusive::session {

namespace {

// Masks to try for a channel count, in order. Each list ends with 0, so a device that rejects the
// named layouts is still asked once without one.
std::vector<std::uint32_t> alternative_masks(std::uint16_t channels) {
    switch (channels) {
        case 1: return {0x4, 0x1, 0};
        case 2: return {0x3, 0};
        case 4: return {0x33, 0x603, 0};
        case 6: return {0x3F, 0x60F, 0};
        case 8: return {0x63F, 0xFF, 0};
        default: return {0};
    }
}

// The plain form has no room for a channel mask or a separate valid-bit count, so it can stand in
// only for mono or stereo with a fully used container. Stereo S16_LE and F32 qualify; S24_4LE
// fails with 24 valid bits of 32, and S24_3LE fails on its 24-bit container.
bool has_plain_form(const WaveFormat& w) {
    const bool container_ok = w.bits_per_sample == 8 || w.bits_per_sample == 16 || w.bits_per_sample == 32 ||
                              w.bits_per_sample == 64;
    return w.channels <= 2 && w.valid_bits == w.bits_per_sample && container_ok;
}

WaveFormat plain_form(const WaveFormat& w) {
    WaveFormat p = w;
    // With cb_size 0 no extension follows, so the tag itself has to say whether samples are float
    // or integer.
    p.format_tag = w.sub_format == SubFormat::IeeeFloat ? kFormatTagIeeeFloat : kFormatTagPcm;
    p.cb_size = 0;
    p.channel_mask = 0;
    return p;
}

}  // namespace

tl::expected<std::unique_ptr<Device>, ExclusiveError> select_device(const DeviceSystemFactory& factory,
                                                                     const std::optional<std::string>& requested) {
    // The enumerator is destroyed on return, so the device handed back has to work without it.
    auto system = factory();
    if (!system) return tl::unexpected(ExclusiveError::device("DeviceEnumerator::new: ", system.error()));
    // An absent or empty name goes straight to the default device, without the warning below.
    if (requested && !requested->empty()) {
        auto devices = (*system)->active_render_devices();
        if (!devices) {
            return tl::unexpected(ExclusiveError::device("enumerate render devices: ", devices.error()));
        }
        for (auto& device : *devices) {
            auto name = device->friendly_name();
            if (!name) break;
            if (*name == *requested) return std::move(device);
        }
        log::warn(kLogTarget, "wasapi exclusive: requested device not found, falling back to default",
                  {{"requested", *requested}});
    }
    auto fallback = (*system)->default_device();
    if (!fallback) return tl::unexpected(ExclusiveError::device("default render device: ", fallback.error()));
    return std::move(*fallback);
}

// The accepted form can differ from `format` in tag, extension size or mask, so the stream must be
// opened with the returned value.
tl::expected<WaveFormat, DeviceError> probe_support(AudioClient& client, const WaveFormat& format) {
    auto answer = client.is_format_supported(format);
    if (answer) return format;
    DeviceError last = answer.error();
    if (has_plain_form(format)) {
        const WaveFormat plain = plain_form(format);
        answer = client.is_format_supported(plain);
        if (answer) return plain;
        last = answer.error();
    }
    for (std::uint32_t mask : alternative_masks(format.channels)) {
        // This mask was asked about first. Stereo S24_3LE with mask 0x3 thus costs at most two
        // questions: the original and mask 0.
        if (mask == format.channel_mask) continue;
        WaveFormat alt = format;
        alt.channel_mask = mask;
        answer = client.is_format_supported(alt);
        if (answer) return alt;
        last = answer.error();
    }
    return tl::unexpected(std::move(last));
}

tl::expected<OpenedStream, ExclusiveError> open_session(Device& device, ExclusiveSampleFormat format,
                                                        std::uint16_t channels, const WaveFormat& wave) {
    const std::string name(format_name(format));
    auto client = device.activate();
    if (!client) return tl::unexpected(ExclusiveError::device("get IAudioClient (" + name + "): ", client.error()));
    AudioClient& c = **client;
    // Any early return below releases the client (and whatever it holds) with it.
    auto period = c.device_period();
    if (!period) return tl::unexpected(ExclusiveError::device("get_device_period: ", period.error()));
    // The default period, raised to the device's minimum if it is lower: 10000 and 3000
    // microseconds give 10000.
    const std::chrono::microseconds chosen = std::max(period->default_period, period->minimum_period);
    if (auto r = c.initialize(wave, chosen); !r) {
        return tl::unexpected(ExclusiveError::device("initialize_client " + name + " exclusive: ", r.error()));
    }
    if (auto r = c.enable_event(); !r) return tl::unexpected(ExclusiveError::device("set_get_eventhandle: ", r.error()));
    auto frames = c.buffer_size();
    if (!frames) return tl::unexpected(ExclusiveError::device("get_buffer_size: ", frames.error()));
    // The stream takes its periods through write() itself: there is no separate
    // render client to fetch on this system, so no step can fail there.
    {
        // Zero bytes are silence in all four formats. A buffer of 480 stereo S24_3LE frames takes
        // 480 × 2 × 3 = 2880 bytes, which a block_align of 6 turns back into 480 frames.
        std::vector<std::uint8_t> silence(std::size_t{*frames} * channels * bytes_per_sample(format), 0);
        const std::uint32_t prime_frames =
            wave.block_align == 0 ? 0 : static_cast<std::uint32_t>(silence.size() / wave.block_align);
        if (auto r = c.write(silence, prime_frames); !r) {
            return tl::unexpected(ExclusiveError::device("prefill render buffer: ", r.error()));
        }
    }
    // Started last, so the device begins on the silence written above and the render loop has a
    // full buffer's time to deliver its first period.
    if (auto r = c.start(); !r) return tl::unexpected(ExclusiveError::device("start_stream: ", r.error()));
    return OpenedStream{std::move(*client), *frames, wave.block_align};
}

}  // namespace larkspin::exclusive::session
