#pragma once
// Stands in for the decoder thread: keeps the ring filled with a stereo sine.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/audio/ring.hpp"

namespace larkspin::test {

class ToneFeeder {
public:
    ToneFeeder(audio::RingProducer ring, double hz, float amplitude, double rate = 48000.0)
        : thread_([this, ring = std::move(ring), hz, amplitude, rate]() mutable {
              std::vector<float> block(960);
              std::size_t frame = 0;
              while (!stop_) {
                  if (ring.free_space() < block.size()) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      continue;
                  }
                  for (std::size_t i = 0; i < block.size(); i += 2, ++frame) {
                      const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(frame) / rate));
                      block[i] = v;
                      block[i + 1] = v;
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
