/*
 * Worker threads read files ahead while one consumer takes the outcomes in list order. work()
 * claims the next index within read_ahead_ files of handed_, reads it without the lock and stores
 * the outcome in its place; take() waits for the place at handed_, empties it and moves the window
 * on. mutex_ guards the counters, places and flags they share. select_writer_or_result() lets a
 * waiting database writer end the consumer's wait as well.
 */
#include "app/scan/extraction_queue.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

#include "core/base/read_stop.hpp"
#include "core/base/thread_name.hpp"
#include "core/db/write_lock.hpp"

namespace larkspin::scan {

OrderedExtraction::OrderedExtraction(FileTexts files, std::size_t parallelism, std::size_t read_ahead,
                                     ExtractFile extract, std::stop_token stop)
    : files_(files.texts),
      parallelism_(std::max<std::size_t>(parallelism, 1)),
      read_ahead_(std::max(read_ahead, parallelism_)),
      extract_(std::move(extract)),
      stop_(std::move(stop)),
      stop_abandons_(stop_, Abandon{abandon_}) {
    // A ring of the window's places: only files in the window have a result
    // in flight, so a long list costs no more than a short one.
    slots_.resize(std::min(read_ahead_, files_.size()));
    // Never more threads than files, and none for an empty list.
    const std::size_t threads = std::min(parallelism_, files_.size());
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

OrderedExtraction::~OrderedExtraction() {
    {
        // Set under the lock, so a worker about to sleep cannot miss it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    abandon_.request_stop();
    window_open_.notify_all();
    head_ready_.notify_all();
    // Comes last: the workers need the flag, the stop request and the wake-up to leave.
    workers_.clear();
}

void OrderedExtraction::work() {
    base::set_current_thread_name("larkspin-scan-extract");
    const base::ReadStopScope reads_end_at(abandon_.get_token());
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stopping_ && next_start_ < files_.size() && next_start_ >= handed_ + read_ahead_) {
            ++workers_waiting_;
            window_open_.wait(lock, [this] {
                return stopping_ || next_start_ >= files_.size() || next_start_ < handed_ + read_ahead_;
            });
            --workers_waiting_;
        }
        if (stopping_ || stop_.stop_requested() || next_start_ >= files_.size()) {
            // Any worker still waiting has nothing left to read either.
            const bool wake_next = workers_waiting_ > 0;
            lock.unlock();
            if (wake_next) window_open_.notify_one();
            return;
        }
        const std::size_t index = next_start_++;
        const bool wake_next = workers_waiting_ > 0 && next_start_ < handed_ + read_ahead_;
        std::vector<ExtractionOutcome> to_free;
        // Takes over outcomes the consumer is done with, to free them on this thread and outside
        // the lock.
        to_free.swap(retired_);
        lock.unlock();
        if (wake_next) window_open_.notify_one();
        to_free.clear();
        ExtractionOutcome outcome = read_one(index);
        lock.lock();
        slots_[slot(index)] = std::move(outcome);
        // Only the outcome next in order can end the consumer's wait; later ones are found when
        // their turn comes.
        if (index == handed_) head_ready_.notify_one();
    }
}

// An exception from extract_ becomes an outcome: escaping, it would end the process.
ExtractionOutcome OrderedExtraction::read_one(std::size_t index) const {
    const std::filesystem::path path(files_[index]);
    try {
        auto read = extract_(path);
        if (read) return {path, index, std::move(*read)};
        return {path, index, ExtractionOutcome::Failed{std::move(read.error())}};
    } catch (const std::exception& e) {
        return {path, index, ExtractionOutcome::Panicked{e.what()}};
    } catch (...) {
        return {path, index, ExtractionOutcome::Panicked{"unknown exception"}};
    }
}

// Called with the lock held, so it swaps whole vectors where it can.
void OrderedExtraction::pass_on_retired() {
    if (spent_.empty()) return;
    if (retired_.empty()) {
        retired_.swap(spent_);
        return;
    }
    std::move(spent_.begin(), spent_.end(), std::back_inserter(retired_));
    spent_.clear();
}

void OrderedExtraction::interrupt() {
    {
        std::lock_guard lock(mutex_);
        // Stays set until a take() reports it, so an interrupt before the wait is not lost;
        // several in a row count as one.
        interrupted_ = true;
    }
    head_ready_.notify_one();
}

OrderedExtraction::Next OrderedExtraction::next() { return take(std::nullopt); }

OrderedExtraction::Next OrderedExtraction::next(std::chrono::milliseconds timeout) { return take(timeout); }

OrderedExtraction::Next OrderedExtraction::take(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    pass_on_retired();
    if (handed_ >= files_.size()) return Exhausted{};
    auto& head = slots_[slot(handed_)];
    const auto ready = [&] { return interrupted_ || head.has_value(); };
    if (!timeout) {
        head_ready_.wait(lock, ready);
    } else if (!head_ready_.wait_for(lock, *timeout, ready)) {
        return TimedOut{};
    }
    // An interrupt goes before a ready outcome, which stays in its place for the next call.
    if (std::exchange(interrupted_, false)) return Interrupted{};
    ExtractionOutcome outcome = std::move(*head);
    head.reset();
    ++handed_;
    // The window holds at least `parallelism_` places, more than workers can
    // wait, so handing out the results the waiting workers left always makes
    // this room. The first worker woken wakes the next (work()).
    const bool wake = workers_waiting_ > 0 && handed_ + read_ahead_ >= next_start_ + workers_waiting_;
    lock.unlock();
    // With parallelism 4, read-ahead 8 and four workers waiting at next_start_ 8, none is woken
    // until handed_ reaches 4 (4 + 8 >= 8 + 4).
    if (wake) window_open_.notify_one();
    return outcome;
}

WriterOrResult select_writer_or_result(OrderedExtraction& extraction, const std::function<bool()>& writer_waiting) {
    // Listening before the first look: a wait recorded after it ends the wait below.
    const lock_waiters::StampListener stamps([&extraction] { extraction.interrupt(); });
    for (;;) {
        // Asked again after each interrupt, and before any result is taken, so a waiting writer
        // goes first and no outcome is lost.
        if (writer_waiting()) return WriterWaiting{};
        auto next = extraction.next();
        if (auto* outcome = std::get_if<ExtractionOutcome>(&next)) return std::move(*outcome);
        if (std::holds_alternative<OrderedExtraction::Exhausted>(next)) return OrderedExtraction::Exhausted{};
    }
}

}  // namespace larkspin::scan
