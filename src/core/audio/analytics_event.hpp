#pragma once
// What playback tells the rest of the program after the fact: plays, natural track
// ends, crossfade hand-overs, prefetch and automix requests, the positions of
// sources left and the exit's flush request. They travel on one unbounded channel,
// many senders (the engine, the decoder thread, the exit) and one receiver (the
// analytics task on the application's runtime), and are handled strictly in
// sending order.
//
// The channel knows nothing of the runtime: the receiver hands out a one-shot
// readiness callback, which the task turns into a post onto its executor.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/audio/engine/command.hpp"

namespace larkspin::audio {

// The playback intent carried by loads and by natural track ends.
using LoadIntent = std::uint64_t;

// A wake-up shared between the exit (which waits) and the analytics task (which
// signals once every event sent before the flush has been handled). Any thread.
class FlushSignal {
public:
    FlushSignal();
    // Wakes the waiter; later waits return at once.
    void notify() const;
    // True once notified; false when `deadline` passed first. Blocks the caller.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    bool notified() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct AnalyticsEvent {
    // A library track played to its natural end: record the play, then advance.
    struct TrackEnded {
        std::int64_t track_id = 0;
        bool completed = false;
        std::uint64_t listened_ms = 0;
        std::string source_type;
        std::optional<std::int64_t> source_id;
        LoadIntent intent = 0;
    };
    // An interrupted play that still counts: record it, no advance.
    struct TrackListened {
        std::int64_t track_id = 0;
        std::uint64_t listened_ms = 0;
        std::string source_type;
        std::optional<std::int64_t> source_id;
    };
    // Wake the signal once everything sent before it has been handled.
    struct Flush {
        FlushSignal signal;
    };
    // Prepare the next track of the local queue.
    struct PrefetchNext {};
    // A library track started: compute its automix cue.
    struct AutoMixCue {
        std::int64_t track_id = 0;
        std::uint64_t duration_ms = 0;
    };
    // A track without a library id (below 1) ended by itself: advance the
    // detached queue that is active.
    struct RemoteTrackEnded {
        std::int64_t track_id = 0;
        LoadIntent intent = 0;
    };
    // Playback left a source whose opener asks to hear of it (a podcast episode,
    // whose position is saved): where it stopped and the length it learned. The
    // opener knows the episode's profile and home.
    struct EpisodeLeft {
        std::shared_ptr<const SourceOpener> opener;  // the load's, never null
        std::uint64_t position_ms = 0;
        std::uint64_t duration_ms = 0;
        bool finished = false;
    };
    // The armed next track took over from the finished one: the crossfade into it
    // began, or the output reached a gapless joint. Sent once per hand-over; the
    // queue follows it only while nothing newer than the intent of the load the
    // two tracks played under has chosen what plays.
    struct CrossfadeStarted {
        std::int64_t finished_track_id = 0;
        std::uint64_t finished_listened_ms = 0;
        std::string finished_source_type;
        std::optional<std::int64_t> finished_source_id;
        std::int64_t next_track_id = 0;
        LoadIntent intent = 0;
    };

    using Variant = std::variant<TrackEnded, TrackListened, Flush, PrefetchNext, AutoMixCue, RemoteTrackEnded,
                                 EpisodeLeft, CrossfadeStarted>;
    Variant value;

    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AnalyticsEvent> && std::is_constructible_v<Variant, T>)
    AnalyticsEvent(T v) : value(std::move(v)) {}  // NOLINT: every variant converts implicitly

    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&value); }
};

// The event's debug form, variant and field names, as logs show it
// ("TrackEnded { track_id: 7, completed: true, ... }").
std::string debug_text(const AnalyticsEvent& event);

namespace detail {
struct AnalyticsQueue;
}

// Any thread may send; send never blocks. Copies share the channel and each keeps
// it open for the receiver; an empty (default) sender is disconnected.
class AnalyticsSender {
public:
    AnalyticsSender() = default;
    AnalyticsSender(const AnalyticsSender& other);
    AnalyticsSender& operator=(const AnalyticsSender& other);
    AnalyticsSender(AnalyticsSender&& other) noexcept = default;
    AnalyticsSender& operator=(AnalyticsSender&& other) noexcept;
    ~AnalyticsSender();

    // Queues `event`; false when the receiver is gone (the event is dropped then).
    bool send(AnalyticsEvent event) const;
    bool connected() const;

private:
    friend std::pair<AnalyticsSender, class AnalyticsReceiver> analytics_channel();
    explicit AnalyticsSender(std::shared_ptr<detail::AnalyticsQueue> q) : queue_(std::move(q)) {}
    void release() noexcept;
    std::shared_ptr<detail::AnalyticsQueue> queue_;
};

// Owned by the one receiving task. Dropping it closes the channel for senders.
class AnalyticsReceiver {
public:
    // What a non-waiting receive finds.
    enum class Status : std::uint8_t { Ready, Empty, Closed };

    AnalyticsReceiver() = default;
    AnalyticsReceiver(AnalyticsReceiver&&) noexcept = default;
    AnalyticsReceiver& operator=(AnalyticsReceiver&& other) noexcept;
    AnalyticsReceiver(const AnalyticsReceiver&) = delete;
    AnalyticsReceiver& operator=(const AnalyticsReceiver&) = delete;
    ~AnalyticsReceiver();

    // The next event without waiting. `status` says why there is none: Empty
    // while senders remain, Closed once every sender is gone and nothing is queued.
    std::optional<AnalyticsEvent> try_recv(Status* status = nullptr);

    // Calls `ready` exactly once, as soon as an event is queued or the channel is
    // closed: at once (on the caller's thread) when that is already so, otherwise
    // on the thread of the send or of the last sender's release. `ready` must be
    // short and must not touch the channel (post the real work elsewhere). A
    // newer call replaces a callback that has not fired yet.
    void notify_when_ready(std::function<void()> ready);

    // Blocking receive for plain threads (tests, tools); none once closed and empty.
    std::optional<AnalyticsEvent> recv_for(std::chrono::milliseconds timeout);

private:
    friend std::pair<AnalyticsSender, AnalyticsReceiver> analytics_channel();
    explicit AnalyticsReceiver(std::shared_ptr<detail::AnalyticsQueue> q) : queue_(std::move(q)) {}
    void close() noexcept;
    std::shared_ptr<detail::AnalyticsQueue> queue_;
};

std::pair<AnalyticsSender, AnalyticsReceiver> analytics_channel();

}  // namespace larkspin::audio
