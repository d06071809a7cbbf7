#pragma once
// A decoder thread on an in-memory output: a consumer thread that takes samples
// from the ring much faster than real time (as an output would: it honours the
// paused and flushing flags and counts what it takes into the playback clock),
// records them, and an event log standing in for the interface.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include "support/json_value.hpp"

#include "app/audio/sources/library_load.hpp"
#include "core/audio/analytics_event.hpp"
#include "core/audio/decoder/hook_host.hpp"
#include "core/audio/decoder/thread.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/playback_state.hpp"
#include "core/audio/ring.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

using namespace std::chrono_literals;

// Writes `samples` (interleaved stereo s16, 48 kHz unless told) as a FLAC file.
inline std::filesystem::path make_flac(const std::filesystem::path& dir, const std::string& name,
                                       const std::vector<std::int16_t>& samples, int rate = 48000) {
    const auto raw = dir / (name + ".raw");
    const auto out = dir / (name + ".flac");
    {
        std::ofstream f(raw, std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    const std::string cmd = "ffmpeg -v error -y -f s16le -ar " + std::to_string(rate) + " -ac 2 -i '" + raw.string() + "' '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return out;
}

// Stereo frames of a sine (left) and a slower sine (right), never silent for long.
inline std::vector<std::int16_t> sine_frames(std::size_t frames, double hz, double amplitude, std::size_t phase = 0) {
    std::vector<std::int16_t> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i + phase) / 48000.0;
        s[2 * i] = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * t)));
        s[2 * i + 1] = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * 0.5 * t)));
    }
    return s;
}

// Stereo frames of deterministic noise: no stretch of it repeats.
inline std::vector<std::int16_t> noise_frames(std::size_t frames, std::uint32_t seed = 1) {
    std::vector<std::int16_t> s(frames * 2);
    std::uint32_t x = seed;
    for (auto& v : s) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768) / 4;
    }
    return s;
}

inline std::vector<std::int16_t> constant_frames(std::size_t frames, std::int16_t value) {
    return std::vector<std::int16_t>(frames * 2, value);
}

inline std::vector<float> as_float(const std::vector<std::int16_t>& s) {
    std::vector<float> f(s.size());
    std::transform(s.begin(), s.end(), f.begin(), [](std::int16_t v) { return static_cast<float>(v) / 32768.0F; });
    return f;
}

struct Event {
    std::string name;
    wire::Value payload;
    std::chrono::steady_clock::time_point at;
    std::string raw;  // as sent, keys in their order
};

class DecoderRig {
public:
    explicit DecoderRig(std::function<void(HookHost&)> customise = {}) {
        state->sample_rate = 48000;
        state->channels = 2;
        auto [tx, rx] = audio::command_channel();
        commands = std::move(tx);
        auto [atx, arx] = audio::analytics_channel();
        analytics = std::move(arx);
        auto [producer, consumer] = audio::make_ring(audio::kSharedRingSamples);
        consumer_ = std::move(consumer);
        HookHost hooks;
        hooks.emit = [this](std::string_view name, std::string payload) {
            {
                std::lock_guard l(m_);
                events_.push_back({std::string(name), test::parse_json(payload), std::chrono::steady_clock::now(), payload});
            }
            cv_.notify_all();
        };
        if (customise) customise(hooks);
        auto host = to_host(std::move(hooks));
        consumer_thread_ = std::thread([this] { consume(); });
        decoder::DecoderHandles h{std::move(rx), std::move(producer), state, host, std::move(atx)};
        auto spawned = decoder::spawn(std::move(h));
        if (!spawned) throw std::runtime_error(spawned.error());
        thread = std::move(*spawned);
    }

    ~DecoderRig() {
        (void)commands.send(audio::AudioCmd::Shutdown{});
        commands = audio::CommandSender{};
        (void)thread.wait_finished(std::chrono::steady_clock::now() + 3s);
        thread.release();
        stop_ = true;
        consumer_thread_.join();
    }

    void send(audio::AudioCmd cmd) { ASSERT_TRUE(commands.send(std::move(cmd)).has_value()); }

    // Loads `path` as library track `id` with `intent`.
    static audio::AudioCmd load(const std::filesystem::path& path, std::int64_t id, std::uint64_t intent,
                                std::uint64_t start_ms = 0) {
        return library_load({.path = path, .track_id = id, .start_ms = start_ms, .source_type = "manual", .intent = intent});
    }

    bool wait(const std::function<bool(const std::vector<Event>&)>& pred, std::chrono::milliseconds limit = 10s) {
        std::unique_lock l(m_);
        return cv_.wait_for(l, limit, [&] { return pred(events_); });
    }

    bool wait_event(const std::string& name, const wire::Value& payload, std::chrono::milliseconds limit = 10s) {
        return wait([&](const auto& ev) {
            return std::any_of(ev.begin(), ev.end(), [&](const Event& e) { return e.name == name && e.payload == payload; });
        }, limit);
    }

    bool wait_state(const std::string& s, std::optional<std::int64_t> id, std::chrono::milliseconds limit = 10s) {
        auto p = wire::Value::object({{"state", s}, {"track_id", id ? wire::Value(*id) : wire::Value(nullptr)}});
        return wait_event("player:state", p, limit);
    }

    // The end report of track `id` to analytics. The decoder sends it once it has
    // left the play (and put back what the play changed, such as the speed), while
    // the "ended" state comes before that. Reports of other tracks are passed over.
    bool wait_ended_report(std::int64_t id, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
            auto e = analytics.recv_for(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
            if (!e) return false;
            if (const auto* ended = e->as<audio::AnalyticsEvent::TrackEnded>(); ended && ended->track_id == id) return true;
        }
        return false;
    }

    std::vector<Event> events() const {
        std::lock_guard l(m_);
        return events_;
    }

    std::vector<wire::Value> payloads(const std::string& name) const {
        std::vector<wire::Value> out;
        for (const auto& e : events())
            if (e.name == name) out.push_back(e.payload);
        return out;
    }

    std::vector<std::string> raw(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events())
            if (e.name == name) out.push_back(e.raw);
        return out;
    }

    std::vector<float> captured() const {
        std::lock_guard l(cap_m_);
        return captured_;
    }

    void clear_capture() {
        std::lock_guard l(cap_m_);
        captured_.clear();
    }

    // Samples waiting in the ring (two atomic reads: any thread).
    std::size_t queued() const { return consumer_.queued(); }

    // Samples the consumer takes per 1 ms tick (the default is 50 times real time at 48 kHz stereo).
    std::atomic<std::size_t> take_per_tick{4800};
    std::atomic<bool> consuming{true};

    std::shared_ptr<audio::PlaybackState> state = std::make_shared<audio::PlaybackState>();
    audio::CommandSender commands;
    audio::AnalyticsReceiver analytics;
    audio::DecoderThread thread;
    TempDir dir;

private:
    void consume() {
        std::vector<float> buf;
        while (!stop_) {
            std::this_thread::sleep_for(1ms);
            if (state->flushing.load()) {
                consumer_.discard_all();
                continue;
            }
            if (state->paused.load() || !consuming.load()) continue;
            // Counted before the samples leave the ring, so that a decoder that sees
            // the ring empty also sees them in the clock.
            const std::size_t n = std::min(take_per_tick.load(), consumer_.queued());
            if (n == 0) continue;
            buf.resize(n);
            state->output_samples.fetch_add(n);
            consumer_.pop_into(buf);
            {
                std::lock_guard l(cap_m_);
                captured_.insert(captured_.end(), buf.begin(), buf.end());
            }
            // Woken only once the samples are recorded: a decoder that finds the
            // ring empty and ends the track finds them in the capture too.
            consumer_.wake_producer();
        }
    }

    audio::RingConsumer consumer_;
    std::thread consumer_thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<Event> events_;
    mutable std::mutex cap_m_;
    std::vector<float> captured_;
};

}  // namespace larkspin::test
