#pragma once
// Stands in for the decoder thread: keeps the ring filled with a sine.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/audio/ring.hpp"

namespace larkspin::test {

class ToneFeeder {
public:
    // A stereo sine, both sides at `amplitude`.
    ToneFeeder(audio::RingProducer ring, double hz, float amplitude, double rate = 48000.0)
        : ToneFeeder(std::move(ring), hz, std::vector<float>{amplitude, amplitude}, rate)
    {
    }

    // A sine on as many interleaved channels as `amplitudes` holds, each at its own.
    ToneFeeder(audio::RingProducer ring, double hz, std::vector<float> amplitudes, double rate = 48000.0)
        : thread_([this, ring = std::move(ring), hz, amplitudes = std::move(amplitudes), rate]() mutable {
              const std::size_t count = amplitudes.size();
              std::vector<float> block(count * 480);
              std::size_t frame = 0;
              while (!stop_) {
                  if (ring.free_space() < block.size()) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      continue;
                  }
                  for (std::size_t i = 0; i < block.size(); i += count, ++frame) {
                      const auto v = static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(frame) / rate));
                      for (std::size_t k = 0; k < count; ++k) block[i + k] = amplitudes[k] * v;
                  }
                  ring.push(block);
              }
          })
    {
    }
    ~ToneFeeder()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace larkspin::test
