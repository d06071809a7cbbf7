#include "app/logging/async_writer.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/base/thread_name.hpp"

namespace larkspin::logging {
namespace {

// A write that throws (the local date's time-zone lookup, an allocation) fails
// like one that returns an error: that record is dropped and the thread goes on.
// Nothing is logged about it: the log is what failed.
void write_record(RecordWriter& writer, std::string_view record) noexcept {
    try {
        (void)writer.write_all(record);
    } catch (...) {
    }
}

void flush_quietly(RecordWriter& writer) noexcept {
    try {
        writer.flush();
    } catch (...) {
    }
}

}  // namespace

// Shared by the owner and the thread.
struct AsyncLogWriter::Shared {
    std::mutex mutex;
    std::condition_variable wake;      // the thread waits for records or closing
    std::condition_variable finished;  // finish() waits for the thread's end
    std::deque<std::string> queue;
    std::size_t capacity = 0;
    bool closed = false;
    std::atomic<bool> abandoned{false};  // finish() gave up: the rest is dropped
    bool done = false;
    std::uint64_t dropped = 0;
    std::unique_ptr<RecordWriter> writer;
    std::thread thread;
};

AsyncLogWriter::AsyncLogWriter(std::unique_ptr<RecordWriter> writer, std::size_t capacity)
    : shared_(std::make_shared<Shared>()) {
    shared_->capacity = capacity == 0 ? 1 : capacity;
    shared_->writer = std::move(writer);
    shared_->thread = std::thread([s = shared_] { run(s); });
}

AsyncLogWriter::~AsyncLogWriter() { finish(kFinishWait); }

bool AsyncLogWriter::push(std::string record) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed || shared_->queue.size() >= shared_->capacity) {
            ++shared_->dropped;
            return false;
        }
        shared_->queue.push_back(std::move(record));
    }
    shared_->wake.notify_one();
    return true;
}

bool AsyncLogWriter::finish(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->thread.joinable()) return shared_->done;
    shared_->closed = true;
    shared_->wake.notify_one();
    const bool ended = shared_->finished.wait_for(lock, wait, [&] { return shared_->done; });
    // A writer still busy after the wait drops what it has not written yet, so
    // the join below waits for one record at most.
    if (!ended) shared_->abandoned.store(true);
    auto thread = std::move(shared_->thread);
    lock.unlock();
    thread.join();
    return ended;
}

std::uint64_t AsyncLogWriter::dropped() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->dropped;
}

void AsyncLogWriter::run(const std::shared_ptr<Shared>& s) {
    base::set_current_thread_name("larkspin-log");
    std::unique_lock lock(s->mutex);
    for (;;) {
        s->wake.wait(lock, [&] { return s->closed || !s->queue.empty(); });
        if (s->queue.empty()) break;  // closed and drained
        std::deque<std::string> batch;
        batch.swap(s->queue);
        lock.unlock();
        for (const auto& record : batch) {
            if (s->abandoned.load()) break;
            write_record(*s->writer, record);
        }
        flush_quietly(*s->writer);
        lock.lock();
        if (s->abandoned.load()) s->queue.clear();
    }
    s->writer.reset();  // closes the file
    s->done = true;
    s->finished.notify_all();
}

}  // namespace larkspin::logging
