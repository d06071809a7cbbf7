#pragma once
// Hands formatted log records from the threads that log to one writer thread
// through a bounded queue. A full queue drops the new record instead of making
// the logging thread wait.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace larkspin::logging {

// The end the writer thread writes to. Called only from the writer thread.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // Writes one whole record; an error drops that record (the thread goes on).
    virtual std::error_code write_all(std::string_view record) = 0;
    virtual void flush() {}
};

// Owns the writer thread ("larkspin-log"). push() may be called from any thread.
class AsyncLogWriter {
public:
    static constexpr std::size_t kQueueCapacity = 128'000;
    static constexpr std::chrono::milliseconds kFinishWait{5000};

    explicit AsyncLogWriter(std::unique_ptr<RecordWriter> writer, std::size_t capacity = kQueueCapacity);
    ~AsyncLogWriter();  // finish(kFinishWait)
    AsyncLogWriter(const AsyncLogWriter&) = delete;
    AsyncLogWriter& operator=(const AsyncLogWriter&) = delete;

    // Queues one record; false when it was dropped (queue full, or finished).
    bool push(std::string record);

    // Stops taking records, lets the thread write out what is queued, flush and
    // close, and waits up to `wait` for that. True when the thread ended in time;
    // otherwise the records not yet written are dropped and the thread is joined
    // once the record it is writing is done. A second call returns at once.
    bool finish(std::chrono::milliseconds wait = kFinishWait);

    std::uint64_t dropped() const;

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& s);
    std::shared_ptr<Shared> shared_;
};

}  // namespace larkspin::logging
