/*
 * Asks a device which PCM formats and rates it takes in exclusive mode and remembers the answer
 * per device id. exclusive_probe_cached looks in the map first, runs probe_device on a miss and
 * stores a success. probe_device selects the device, reads its mix format and period, then tests
 * each format at each listed rate. The cache mutex is held only for the lookup and the store, not
 * during the device calls.
 */
#include "core/audio/exclusive/probe.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "core/audio/exclusive/layouts.hpp"

namespace larkspin::exclusive {

namespace {

constexpr std::array<std::uint32_t, 8> kProbeRates = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

// The probe cache: the one process-wide record store this module keeps; reached
// only through exclusive_probe_cached under its mutex.
struct ProbeCache {
    std::mutex lock;
    std::map<std::string, output::DeviceProbe> entries;
};

// The static is built on first use, and C++ runs that initialisation once even when threads race
// to it.
ProbeCache& cache() {
    static ProbeCache instance;
    return instance;
}

}  // namespace

tl::expected<output::DeviceProbe, std::string> probe_device(const DeviceSystemFactory& devices,
                                                    const std::optional<std::string>& device_id) {
    auto device = session::select_device(devices, device_id);
    if (!device) return tl::unexpected(device.error().text);
    Device& d = **device;
    // A named id must match the friendly name of the selected device; otherwise another device's
    // answer would be cached under this id. An absent or empty id accepts whatever was selected.
    if (device_id && !device_id->empty()) {
        auto name = d.friendly_name();
        if (!name || *name != *device_id) {
            return tl::unexpected("the requested device is no longer present (opened " +
                                  (name ? *name : std::string("<unnamed>")) + " instead)");
        }
    }
    DeviceFormat mix;
    std::optional<DevicePeriod> period;
    {
        // Released before the per-format clients: a direct hardware device takes
        // one open stream at a time.
        auto client = d.activate();
        if (!client) return tl::unexpected("get IAudioClient: " + client.error().text);
        auto f = (*client)->mix_format();
        if (!f) return tl::unexpected("get mix format: " + f.error().text);
        mix = *f;
        if (auto p = (*client)->device_period()) period = *p;
    }
    output::DeviceProbe probe;
    probe.device_id = device_id;
    // The answer comes from an ALSA hardware device here, and the record has a
    // word of its own for that.
    probe.source = output::ProbeSource::AlsaHardware;
    probe.max_channels = mix.channels;
    // layouts::candidates activates a client of its own, so it has to run after the block above
    // has released the first one.
    for (const auto& c : layouts::candidates(d)) probe.max_channels = std::max(probe.max_channels, c.channels);
    if (period) {
        // Microseconds to frames, rounded down: 3000 at 44100 Hz is 132.3, stored as 132. A
        // negative period counts as 0, and the product is formed in 64 bits before the division.
        const std::int64_t min_us = std::max<std::int64_t>(period->minimum_period.count(), 0);
        probe.min_period_frames = static_cast<std::uint32_t>(min_us * mix.sample_rate / 1'000'000);
    }
    for (ExclusiveSampleFormat format : kPcmFormats) {
        output::ProbeFormat entry{std::string(format_name(format)), valid_bits(format), is_float(format), {}};
        for (std::uint32_t rate : kProbeRates) {
            // Each question gets its own client, gone by the end of the pass. A failed activation
            // skips the rate just as a refusal does, so a rate missing from the record does not
            // say why.
            auto client = d.activate();
            if (!client) continue;
            if (!session::probe_support(**client, session::wave_format(format, rate, mix.channels))) continue;
            entry.sample_rates.push_back(rate);
            probe.sample_rates.push_back(rate);
        }
        if (!entry.sample_rates.empty()) probe.formats.push_back(std::move(entry));
    }
    // std::unique drops only neighbouring repeats, hence the sort first: 44100, 48000, 44100
    // becomes 44100, 48000.
    std::sort(probe.sample_rates.begin(), probe.sample_rates.end());
    probe.sample_rates.erase(std::unique(probe.sample_rates.begin(), probe.sample_rates.end()), probe.sample_rates.end());
    return probe;
}

output::DeviceProbe exclusive_probe_cached(const DeviceSystemFactory& devices, const std::optional<std::string>& device_id) {
    const std::string key = device_id ? *device_id : std::string(kDefaultProbeKey);
    {
        std::lock_guard guard(cache().lock);
        if (auto it = cache().entries.find(key); it != cache().entries.end()) return it->second;
    }
    // Runs without the lock, so two threads that miss on the same key may both probe; the later
    // store replaces the earlier.
    auto probed = probe_device(devices, device_id);
    if (!probed) {
        // The reason is the error's display text.
        return output::unavailable_probe(device_id, "audio error: " + probed.error());
    }
    if (probed->source != output::ProbeSource::Unavailable) {
        std::lock_guard guard(cache().lock);
        cache().entries[key] = *probed;
    }
    return *probed;
}

}  // namespace larkspin::exclusive
