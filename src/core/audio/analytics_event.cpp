/*
 * Implements the event queue, the flush wake-up and the events' log text. All senders and the
 * receiver share one AnalyticsQueue, whose mutex guards the events, the count of live senders, the
 * receiver flag and the one-shot callback. An event enters at the back of the deque in send and
 * leaves at the front in try_recv or recv_for. Send, release and notify_when_ready take the
 * callback out under the lock but run it after unlocking. The receiver finds the channel closed
 * once the sender count is zero and the deque is drained.
 */
#include "core/audio/analytics_event.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <sstream>

#include "core/audio/source_opener.hpp"
#include "core/base/error.hpp"
#include "core/base/overloaded.hpp"

namespace larkspin::audio {

struct FlushSignal::State {
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    bool notified = false;
};

FlushSignal::FlushSignal() : state_(std::make_shared<State>()) {}

void FlushSignal::notify() const {
    {
        // Setting the flag under the lock keeps a waiter from missing the notification between its
        // check of the flag and its sleep.
        std::lock_guard lock(state_->mutex);
        state_->notified = true;
    }
    state_->cv.notify_all();
}

bool FlushSignal::wait_until(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(state_->mutex);
    // The predicate covers spurious wake-ups and a notify that came before the wait. Nothing sets
    // the flag back, so one signal serves one flush.
    return state_->cv.wait_until(lock, deadline, [&] { return state_->notified; });
}

bool FlushSignal::notified() const {
    std::lock_guard lock(state_->mutex);
    return state_->notified;
}

std::string debug_text(const AnalyticsEvent& event) {
    std::ostringstream out;
    // Each alternative has its own lambda; a new event type without one does not compile.
    std::visit(Overloaded{
                   [&](const AnalyticsEvent::TrackEnded& e) {
                       out << "TrackEnded { track_id: " << e.track_id << ", completed: " << std::boolalpha
                           << e.completed << ", listened_ms: " << e.listened_ms << ", source_type: \""
                           << e.source_type << "\", source_id: ";
                       out << debug_optional(e.source_id);
                       out << ", intent: " << e.intent << " }";
                   },
                   [&](const AnalyticsEvent::TrackListened& e) {
                       out << "TrackListened { track_id: " << e.track_id << ", listened_ms: " << e.listened_ms
                           << ", source_type: \"" << e.source_type << "\", source_id: ";
                       out << debug_optional(e.source_id);
                       out << " }";
                   },
                   [&](const AnalyticsEvent::Flush&) { out << "Flush"; },
                   [&](const AnalyticsEvent::PrefetchNext&) { out << "PrefetchNext"; },
                   [&](const AnalyticsEvent::AutoMixCue& e) {
                       out << "AutoMixCue { track_id: " << e.track_id << ", duration_ms: " << e.duration_ms << " }";
                   },
                   [&](const AnalyticsEvent::RemoteTrackEnded& e) {
                       out << "RemoteTrackEnded { track_id: " << e.track_id << ", intent: " << e.intent << " }";
                   },
                   [&](const AnalyticsEvent::EpisodeLeft& e) {
                       // The opener supplies the wording for its own source; with a null opener
                       // the plain form is logged.
                       out << (e.opener ? e.opener->left_text(e.position_ms, e.duration_ms, e.finished)
                                        : plain_left_text(e.position_ms, e.duration_ms, e.finished));
                   },
                   [&](const AnalyticsEvent::CrossfadeStarted& e) {
                       out << "CrossfadeStarted { finished_track_id: " << e.finished_track_id
                           << ", finished_listened_ms: " << e.finished_listened_ms << ", finished_source_type: \""
                           << e.finished_source_type << "\", finished_source_id: ";
                       out << debug_optional(e.finished_source_id);
                       out << ", next_track_id: " << e.next_track_id << ", intent: " << e.intent << " }";
                   },
               },
               event.value);
    return out.str();
}

namespace detail {

struct AnalyticsQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<AnalyticsEvent> queue;
    std::function<void()> waker;  // one-shot, set by the receiver
    // Counted by hand rather than read from the shared_ptr, whose count includes the receiver.
    std::size_t senders = 0;
    bool receiver_alive = true;

    // Under the lock: the pending waker when there is something to report.
    std::function<void()> take_waker_if_ready() {
        // An empty deque with 1 sender left keeps the waker waiting; the same deque with 0 senders
        // hands it out, so that the receiver learns of the close. The exchange empties the slot,
        // which makes the callback fire once.
        if (!waker || (queue.empty() && senders != 0)) return {};
        return std::exchange(waker, {});
    }
};

}  // namespace detail

std::pair<AnalyticsSender, AnalyticsReceiver> analytics_channel() {
    auto q = std::make_shared<detail::AnalyticsQueue>();
    // The private constructor does not count itself, so the first sender is entered here. Copies
    // add themselves, and moves pass their count on.
    q->senders = 1;
    return {AnalyticsSender(q), AnalyticsReceiver(q)};
}

AnalyticsSender::AnalyticsSender(const AnalyticsSender& other) : queue_(other.queue_) {
    if (queue_) {
        std::lock_guard lock(queue_->mutex);
        ++queue_->senders;
    }
}

AnalyticsSender& AnalyticsSender::operator=(const AnalyticsSender& other) {
    if (this != &other) {
        // The copy takes its count before the old channel is released, so assigning between two
        // senders of one channel cannot close it in passing.
        AnalyticsSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

AnalyticsSender& AnalyticsSender::operator=(AnalyticsSender&& other) noexcept {
    if (this != &other) {
        // Releasing the old channel may run its callback on this thread. The pointer taken next
        // brings the other sender's count with it, so nothing is added.
        release();
        queue_ = std::move(other.queue_);
    }
    return *this;
}

AnalyticsSender::~AnalyticsSender() { release(); }

void AnalyticsSender::release() noexcept {
    if (!queue_) return;
    std::function<void()> wake;
    {
        std::lock_guard lock(queue_->mutex);
        --queue_->senders;
        wake = queue_->take_waker_if_ready();
    }
    queue_->ready.notify_all();
    // Cleared before the callback runs, so this sender is already detached by then and a second
    // release does nothing.
    queue_.reset();
    // An exception from the callback would end the process here, since release is noexcept.
    if (wake) wake();
}

bool AnalyticsSender::send(AnalyticsEvent event) const {
    if (!queue_) return false;
    std::function<void()> wake;
    {
        std::lock_guard lock(queue_->mutex);
        if (!queue_->receiver_alive) return false;
        // The order in which senders get the lock is the order of delivery.
        queue_->queue.push_back(std::move(event));
        wake = queue_->take_waker_if_ready();
    }
    queue_->ready.notify_one();
    if (wake) wake();
    return true;
}

bool AnalyticsSender::connected() const {
    if (!queue_) return false;
    std::lock_guard lock(queue_->mutex);
    // Only a snapshot: the receiver may close right after, so the result of send is what counts.
    return queue_->receiver_alive;
}

AnalyticsReceiver& AnalyticsReceiver::operator=(AnalyticsReceiver&& other) noexcept {
    if (this != &other) {
        close();
        queue_ = std::move(other.queue_);
    }
    return *this;
}

AnalyticsReceiver::~AnalyticsReceiver() { close(); }

void AnalyticsReceiver::close() noexcept {
    if (!queue_) return;
    // The queued events and the callback are moved into locals and destroyed after the lock is
    // released, so their destructors never run under it. The callback is dropped without being
    // called.
    std::deque<AnalyticsEvent> dropped;
    std::function<void()> waker;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->receiver_alive = false;
        dropped.swap(queue_->queue);
        waker.swap(queue_->waker);
    }
    queue_.reset();
}

std::optional<AnalyticsEvent> AnalyticsReceiver::try_recv(Status* status) {
    auto set = [&](Status s) {
        if (status) *status = s;
    };
    if (!queue_) {
        set(Status::Closed);
        return std::nullopt;
    }
    std::lock_guard lock(queue_->mutex);
    // Events left by departed senders still come out first: with 2 queued and 0 senders, two calls
    // give Ready and the third gives Closed.
    if (queue_->queue.empty()) {
        set(queue_->senders == 0 ? Status::Closed : Status::Empty);
        return std::nullopt;
    }
    AnalyticsEvent event = std::move(queue_->queue.front());
    queue_->queue.pop_front();
    set(Status::Ready);
    return event;
}

void AnalyticsReceiver::notify_when_ready(std::function<void()> ready) {
    if (!queue_) {
        if (ready) ready();
        return;
    }
    std::function<void()> now;
    {
        std::lock_guard lock(queue_->mutex);
        // Storing and checking under one lock leaves no gap in which a send could go unnoticed. An
        // empty function just removes the pending callback.
        queue_->waker = std::move(ready);
        now = queue_->take_waker_if_ready();
    }
    if (now) now();
}

std::optional<AnalyticsEvent> AnalyticsReceiver::recv_for(std::chrono::milliseconds timeout) {
    if (!queue_) return std::nullopt;
    std::unique_lock lock(queue_->mutex);
    queue_->ready.wait_for(lock, timeout, [&] { return !queue_->queue.empty() || queue_->senders == 0; });
    // Reached by time-out or by a closed channel; the caller cannot tell which from the empty
    // result.
    if (queue_->queue.empty()) return std::nullopt;
    AnalyticsEvent event = std::move(queue_->queue.front());
    queue_->queue.pop_front();
    return event;
}

}  // namespace larkspin::audio
