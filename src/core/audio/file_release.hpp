#pragma once
// The decoder's announcement that it has let go of the file it plays: it has
// parked on Pause (and reads nothing until Resume), or it waits for a command with
// no source open. Code that must rewrite the playing file (the rating tag writer)
// takes a mark, sends Pause and waits for the next announcement, with a bound.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace larkspin::audio {

// Part of the engine's playback state: the decoder announces, any thread waits.
class FileRelease {
public:
    // The announcements so far; take it before sending the command.
    std::uint64_t mark() const;
    // Decoder thread: it reads no file until its next command.
    void announce();
    // Blocks until an announcement after `mark` or until `limit` has passed; true
    // when one came.
    bool wait_after(std::uint64_t mark, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable announced_;
    std::uint64_t count_ = 0;
};

}  // namespace larkspin::audio
