#pragma once
// The engine's output switches, kept in one block that the engine owns and its
// output slot reads and writes: whether exclusive output is wanted, whether the
// open output really runs exclusive, and whether playback parks when a rebuild
// lands on another device because the target went away. Single atomic bytes,
// written whole and read without a lock.
#include <atomic>

namespace larkspin::output {

struct OutputFlags {
    std::atomic<bool> exclusive_requested{false};
    std::atomic<bool> exclusive_engaged{false};
    std::atomic<bool> pause_on_device_loss{true};
};

}  // namespace larkspin::output
