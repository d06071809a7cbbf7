#pragma once
// The slot through which the player's pause, resume and stop commands reach the
// time-shift buffer of the live stream now playing. It holds the buffer weakly,
// so it never keeps a finished stream alive; it is empty while no live stream is
// open.
#include <functional>
#include <memory>
#include <mutex>

#include "core/playback/live/timeshift.hpp"

namespace larkspin::live {

// Owned by the engine's side of the program and shared with the code that opens
// live streams; every operation takes its lock and may be called from any thread.
class CurrentTimeshift {
public:
    // Makes `buffer` the current one (an earlier buffer is not closed here: the
    // command that loaded the new stream closed it). A stream opened while the
    // player is paused starts paused: `player_paused` is asked only once the slot
    // names `buffer`, so a pause that sets the flag after that finds it here.
    void install(const std::shared_ptr<Timeshift>& buffer, const std::function<bool()>& player_paused);

    // The player's paused flag changed: passed on while the stream has no end.
    void set_paused(bool paused);

    // Playback stopped or another item is loading: closes the current buffer (which
    // wakes a decoder read waiting on it) when nothing is left unread.
    void close();

    // The current buffer, or none when there is none or it was freed.
    std::shared_ptr<Timeshift> current() const;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<Timeshift> buffer_;
};

}  // namespace larkspin::live
