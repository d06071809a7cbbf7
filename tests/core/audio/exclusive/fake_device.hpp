#pragma once
// An in-process table of device capabilities standing in for real hardware:
// which shapes a device accepts, which steps fail with which refusal, and a
// record of every probe and open, in order. Some failure texts end in a number
// in brackets, as a device's own messages may; the refusal travels beside the
// text, and the tests show nothing reads it from there.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/audio/exclusive/device.hpp"
#include "core/audio/exclusive/render_feed.hpp"
#include "core/audio/exclusive/device_error.hpp"
#include "core/audio/exclusive/session.hpp"
#include "core/audio/exclusive/stop_channel.hpp"

namespace larkspin::exclusive::testing {

inline std::string shape(const WaveFormat& w) {
    return fmt::format("{}@{}/{}/{}{}", w.bits_per_sample, w.sample_rate, w.channels,
                       w.sub_format == SubFormat::IeeeFloat ? "f" : "i", w.format_tag == kFormatTagExtensible ? "" : "p");
}

struct FakeCaps {
    std::string name = "Speakers";
    std::optional<DeviceFormat> endpoint;
    std::optional<DeviceFormat> mix;
    // The failure of a probe of this shape, or nullopt when accepted.
    std::function<std::optional<DeviceError>(const WaveFormat&)> probe = [](const WaveFormat&) {
        return std::optional<DeviceError>(DeviceError{"unsupported", ExclusiveRefusal::Format});
    };
    // The failure of opening a stream of this shape, or nullopt.
    std::function<std::optional<DeviceError>(const WaveFormat&)> init = [](const WaveFormat&) {
        return std::optional<DeviceError>();
    };
    std::optional<DeviceError> activate_error;
    std::uint32_t buffer_frames = 4;
    DevicePeriod period{std::chrono::microseconds{10000}, std::chrono::microseconds{3000}};
};

inline FakeCaps caps_with(std::optional<DeviceFormat> endpoint, std::optional<DeviceFormat> mix,
                          std::string name = "Speakers") {
    FakeCaps caps;
    caps.name = std::move(name);
    caps.endpoint = endpoint;
    caps.mix = mix;
    return caps;
}

struct FakeLog {
    std::vector<std::string> probes;  // shape of every is_format_supported call
    std::vector<std::string> opens;   // shape of every initialize call
    std::vector<std::vector<std::uint8_t>> writes;
    std::function<void()> after_write;  // e.g. send stop after N periods
    int waits_before_timeout = -1;      // -1: never time out
};

class FakeClient final : public AudioClient {
public:
    FakeClient(const FakeCaps& caps, FakeLog& log) : caps_(caps), log_(log) {}
    tl::expected<DeviceFormat, DeviceError> mix_format() override {
        if (!caps_.mix) return tl::unexpected(DeviceError{"no mix", ExclusiveRefusal::Unknown});
        return *caps_.mix;
    }
    tl::expected<void, DeviceError> is_format_supported(const WaveFormat& w) override {
        log_.probes.push_back(shape(w));
        if (auto e = caps_.probe(w)) return tl::unexpected(*e);
        return {};
    }
    tl::expected<DevicePeriod, DeviceError> device_period() override { return caps_.period; }
    tl::expected<void, DeviceError> initialize(const WaveFormat& w, std::chrono::microseconds) override {
        log_.opens.push_back(shape(w));
        if (auto e = caps_.init(w)) return tl::unexpected(*e);
        return {};
    }
    tl::expected<void, DeviceError> enable_event() override { return {}; }
    tl::expected<std::uint32_t, DeviceError> buffer_size() override { return caps_.buffer_frames; }
    tl::expected<void, DeviceError> write(std::span<const std::uint8_t> bytes, std::uint32_t) override {
        log_.writes.emplace_back(bytes.begin(), bytes.end());
        if (log_.after_write) log_.after_write();
        return {};
    }
    tl::expected<void, DeviceError> start() override { return {}; }
    tl::expected<void, DeviceError> stop() override { return {}; }
    tl::expected<void, DeviceError> wait(std::chrono::milliseconds) override {
        if (log_.waits_before_timeout == 0) {
            return tl::unexpected(DeviceError{"timed out (0x00000102)"});
        }
        if (log_.waits_before_timeout > 0) --log_.waits_before_timeout;
        return {};
    }

private:
    const FakeCaps& caps_;
    FakeLog& log_;
};

class FakeDevice final : public Device {
public:
    FakeDevice(const FakeCaps& caps, FakeLog& log) : caps_(caps), log_(log) {}
    tl::expected<std::string, DeviceError> friendly_name() override { return caps_.name; }
    tl::expected<DeviceFormat, DeviceError> endpoint_format() override {
        if (!caps_.endpoint) return tl::unexpected(DeviceError{"no endpoint format", ExclusiveRefusal::Unknown});
        return *caps_.endpoint;
    }
    tl::expected<std::unique_ptr<AudioClient>, DeviceError> activate() override {
        if (caps_.activate_error) return tl::unexpected(*caps_.activate_error);
        return std::make_unique<FakeClient>(caps_, log_);
    }

private:
    const FakeCaps& caps_;
    FakeLog& log_;
};

// A table of devices; the first is the default.
struct FakeSystem {
    std::vector<FakeCaps> devices;
    FakeLog log;

    DeviceSystemFactory factory() {
        return [this]() -> tl::expected<std::unique_ptr<DeviceSystem>, DeviceError> {
            return std::make_unique<Listing>(*this);
        };
    }

private:
    struct Listing final : DeviceSystem {
        explicit Listing(FakeSystem& s) : sys(s) {}
        tl::expected<std::vector<std::unique_ptr<Device>>, DeviceError> active_render_devices() override {
            std::vector<std::unique_ptr<Device>> out;
            for (const auto& caps : sys.devices) out.push_back(std::make_unique<FakeDevice>(caps, sys.log));
            return out;
        }
        tl::expected<std::unique_ptr<Device>, DeviceError> default_device() override {
            return std::make_unique<FakeDevice>(sys.devices.front(), sys.log);
        }
        FakeSystem& sys;
    };
};

// A ring and flags for the render loop, driven from the test thread only.
class TableFeed final : public RenderFeed {
public:
    Controls flags;
    std::deque<std::uint32_t> ring;
    std::uint64_t consumed = 0;

    void push_float(float x) { ring.push_back(std::bit_cast<std::uint32_t>(x)); }
    Controls controls() noexcept override { return flags; }
    bool pop(std::uint32_t& e) noexcept override {
        if (ring.empty()) return false;
        e = ring.front();
        ring.pop_front();
        return true;
    }
    std::size_t queued() const noexcept override { return ring.size(); }
    void discard_all() noexcept override { ring.clear(); }
    void add_consumed(std::uint64_t n) noexcept override { consumed += n; }
};

}  // namespace larkspin::exclusive::testing
