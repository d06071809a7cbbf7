#pragma once
// The engine's output switches, kept in one block that the engine owns and its
// output slot reads and writes: whether exclusive output is wanted, whether the
// open output really runs exclusive, and whether playback parks when a rebuild
// lands on another device because the target went away; and the sample rate of
// the last stream format an output was opened for. Single atomic values, written
// whole and read without a lock.
#include <atomic>
#include <cstdint>

namespace larkspin::output {

struct OutputFlags {
    std::atomic<bool> exclusive_requested{false};
    std::atomic<bool> exclusive_engaged{false};
    std::atomic<bool> pause_on_device_loss{true};
    // 0 once an output was opened without a stream format.
    std::atomic<std::uint32_t> stream_rate{0};
};

}  // namespace larkspin::output
