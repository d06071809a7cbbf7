#pragma once
// What a live station is playing now, as its listeners see it: the shared state
// through which the stream's title marks (and other title sources of the same
// stream) change the now-playing display.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace larkspin::live {

struct NowPlaying {
    std::string title;
    std::optional<std::string> artist;
    bool operator==(const NowPlaying&) const = default;
};

// Stores `value` in `slot` when it differs from what is stored (same title and
// artist, or both absent, is no change) and answers whether it did. The caller
// holds the lock that guards the slot.
bool replace_now_playing(std::optional<NowPlaying>& slot, std::optional<NowPlaying> value);

// Hands a changed now-playing value (absent: nothing announced) to the display.
// Called outside every lock; must not block for long. Whatever it throws is dropped.
using NowPlayingPublisher = std::function<void(const std::optional<NowPlaying>&)>;

// The fields guarded by the lock of `LiveNowPlaying`.
struct LiveNowPlayingFields {
    std::optional<NowPlaying> now_playing;  // the value last published
    bool title_seen = false;                // a title came from the stream's own title marks
};

// Shared by reference count between the stream's reader (decoder thread) and
// its other title sources; one lock guards the fields, the publisher is fixed.
class LiveNowPlaying {
public:
    explicit LiveNowPlaying(NowPlayingPublisher publish) : publish_(std::move(publish)) {}
    LiveNowPlaying(const LiveNowPlaying&) = delete;
    LiveNowPlaying& operator=(const LiveNowPlaying&) = delete;

    // Any thread. Runs `change` on the fields under the lock; when it answers true
    // (the now-playing value changed), publishes a copy of the stored value after
    // the lock is released.
    template <class Change>
    void update(Change&& change) {
        std::optional<NowPlaying> changed_to;
        {
            std::lock_guard lock(mutex_);
            if (!change(fields_)) return;
            changed_to = fields_.now_playing;
        }
        publish(changed_to);
    }

    // Any thread. A copy of the fields.
    LiveNowPlayingFields fields() const {
        std::lock_guard lock(mutex_);
        return fields_;
    }

private:
    void publish(const std::optional<NowPlaying>& value) noexcept;

    mutable std::mutex mutex_;
    LiveNowPlayingFields fields_;
    NowPlayingPublisher publish_;
};

}  // namespace larkspin::live
