#include "app/logging/async_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace larkspin::logging {
namespace {

// Records what the writer thread wrote; the first write can be held back so the
// queue fills up behind it.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> written;
    bool flushed = false;
    std::promise<void> first_taken;
    std::shared_future<void> release;
};

class RecordingWriter final : public RecordWriter {
public:
    explicit RecordingWriter(std::shared_ptr<Recorder> r) : r_(std::move(r)) {}
    std::error_code write_all(std::string_view record) override {
        if (first_) {
            first_ = false;
            r_->first_taken.set_value();
            if (r_->release.valid()) r_->release.wait();
        }
        std::lock_guard lock(r_->mutex);
        r_->written.emplace_back(record);
        return {};
    }
    void flush() override {
        std::lock_guard lock(r_->mutex);
        r_->flushed = true;
    }

private:
    std::shared_ptr<Recorder> r_;
    bool first_ = true;
};

TEST(AsyncLogWriter, DropsNewRecordsWhileTheQueueIsFull) {
    auto recorder = std::make_shared<Recorder>();
    std::promise<void> release;
    recorder->release = release.get_future().share();
    AsyncLogWriter writer(std::make_unique<RecordingWriter>(recorder), 3);

    ASSERT_TRUE(writer.push("r0"));
    recorder->first_taken.get_future().wait();  // the thread holds r0; the queue is empty
    EXPECT_TRUE(writer.push("r1"));
    EXPECT_TRUE(writer.push("r2"));
    EXPECT_TRUE(writer.push("r3"));
    EXPECT_FALSE(writer.push("r4"));  // full: dropped, the caller does not wait
    EXPECT_EQ(writer.dropped(), 1u);

    release.set_value();
    EXPECT_TRUE(writer.finish());
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->written, (std::vector<std::string>{"r0", "r1", "r2", "r3"}));
    EXPECT_TRUE(recorder->flushed);
}

TEST(AsyncLogWriter, FinishWritesOutTheQueueAndRefusesLaterRecords) {
    auto recorder = std::make_shared<Recorder>();
    AsyncLogWriter writer(std::make_unique<RecordingWriter>(recorder));
    std::vector<std::string> want;
    for (int i = 0; i < 1000; ++i) {
        want.push_back("record " + std::to_string(i));
        ASSERT_TRUE(writer.push(want.back()));
    }
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(writer.finish());  // a second call returns at once
    EXPECT_FALSE(writer.push("late"));
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->written, want);
}

// A writer that throws on the records it is told to, and on its first flush.
class ThrowingWriter final : public RecordWriter {
public:
    explicit ThrowingWriter(std::shared_ptr<Recorder> r) : r_(std::move(r)) {}
    std::error_code write_all(std::string_view record) override {
        if (record.starts_with("bad")) throw std::runtime_error("no time zone");
        std::lock_guard lock(r_->mutex);
        r_->written.emplace_back(record);
        return {};
    }
    void flush() override {
        if (!flushed_once_) {
            flushed_once_ = true;
            throw std::runtime_error("flush broke");
        }
        std::lock_guard lock(r_->mutex);
        r_->flushed = true;
    }

private:
    std::shared_ptr<Recorder> r_;
    bool flushed_once_ = false;
};

// A write or flush that throws fails like one that returns an error: that record
// is dropped and the thread goes on writing the rest.
TEST(AsyncLogWriter, AThrowingWriteDropsThatRecordAndLoggingGoesOn) {
    auto recorder = std::make_shared<Recorder>();
    AsyncLogWriter writer(std::make_unique<ThrowingWriter>(recorder));
    for (const char* record : {"r0", "bad1", "r2", "bad3", "r4"}) ASSERT_TRUE(writer.push(record));
    EXPECT_TRUE(writer.finish());
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(recorder->written, (std::vector<std::string>{"r0", "r2", "r4"}));
}

}  // namespace
}  // namespace larkspin::logging
