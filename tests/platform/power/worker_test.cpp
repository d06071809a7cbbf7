// The keep-awake worker's decisions: which hold each run of facts leads to, and
// that the desktop is asked again only when that hold changes. A recording
// inhibitor stands in for the desktop; once the worker goes, its thread handles
// what is queued, gives back a hold in force and ends by itself, dropping the
// inhibitor, so every message has been handled when the record is read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/power/worker.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using power::PowerMsg;
using power::PowerMsgKind;
using power::SleepHold;

using namespace std::chrono_literals;

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    int refusals_left = 0;
    bool release_blocked = false;  // a release waits until the test clears it
    bool dropped = false;          // the worker's thread has let go of the inhibitor

    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool is_dropped() {
        std::lock_guard lock(mutex);
        return dropped;
    }
    void unblock_release() {
        {
            std::lock_guard lock(mutex);
            release_blocked = false;
        }
        changed.notify_all();
    }
};

class RecordingInhibitor final : public power::Inhibitor {
public:
    explicit RecordingInhibitor(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    ~RecordingInhibitor() override {
        std::lock_guard lock(record_->mutex);
        record_->dropped = true;
    }
    tl::expected<std::string, std::string> apply(SleepHold hold) override {
        std::lock_guard lock(record_->mutex);
        if (record_->refusals_left > 0) {
            --record_->refusals_left;
            record_->calls.push_back("refused");
            return tl::unexpected(std::string("inhibiting refused"));
        }
        record_->calls.push_back(hold == SleepHold::Display ? "Display" : "System");
        return std::string("recorder");
    }
    void release() noexcept override {
        std::unique_lock lock(record_->mutex);
        record_->changed.wait(lock, [&] { return !record_->release_blocked; });
        record_->calls.push_back("release");
    }

private:
    std::shared_ptr<Record> record_;
};

PowerMsg playing(bool v) { return {PowerMsgKind::Playing, v}; }
PowerMsg keep_awake(bool v) { return {PowerMsgKind::KeepAwake, v}; }
PowerMsg display(bool v) { return {PowerMsgKind::DisplayHold, v}; }
PowerMsg shown(bool v) { return {PowerMsgKind::WindowShown, v}; }

// The calls the messages lead to, the final release at the worker's end included.
std::vector<std::string> calls_for(const std::vector<PowerMsg>& messages, int refusals = 0) {
    auto record = std::make_shared<Record>();
    record->refusals_left = refusals;
    {
        power::PowerWorker worker(std::make_unique<RecordingInhibitor>(record));
        for (const auto& m : messages) EXPECT_TRUE(worker.send(m));
    }
    EXPECT_TRUE(wait_until([&] { return record->is_dropped(); }, 10s)) << "the worker's thread did not end";
    return record->snapshot();
}

struct Case {
    const char* name;
    std::vector<PowerMsg> messages;
    std::vector<std::string> calls;
};

TEST(PowerWorker, ChangesTheRequestOnlyWhenTheWantedHoldChanges) {
    const std::vector<Case> cases = {
        {"first play holds the system", {playing(true)}, {"System", "release"}},
        {"pause then play", {playing(true), playing(false), playing(true)}, {"System", "release", "System", "release"}},
        {"keep-awake off holds nothing", {keep_awake(false), playing(true)}, {}},
        {"display hold while shown", {display(true), playing(true)}, {"Display", "release"}},
        {"display hold without keep-awake", {keep_awake(false), display(true), playing(true)}, {"Display", "release"}},
        {"minimising falls back to the system hold",
         {display(true), playing(true), shown(false)},
         {"Display", "release", "System", "release"}},
        {"minimising without keep-awake releases",
         {keep_awake(false), display(true), playing(true), shown(false)},
         {"Display", "release"}},
        {"the same fact twice", {playing(true), keep_awake(true), keep_awake(true)}, {"System", "release"}},
        {"facts while not playing", {keep_awake(false), shown(false), display(true), keep_awake(true)}, {}},
        {"display hold during playback", {playing(true), display(true)}, {"System", "release", "Display", "release"}},
    };
    for (const auto& c : cases) EXPECT_EQ(calls_for(c.messages), c.calls) << c.name;
}

TEST(PowerWorker, ARefusedHoldIsWarnedOnceAndTriedAgain) {
    auto& logs = LogCapture::instance();
    const auto warnings = logs.count("warning larkspin::power: power: could not inhibit sleep");
    const auto debugs = logs.count("debug larkspin::power: power: could not inhibit sleep");
    // Refused twice: nothing is held, so the next messages that want a hold ask again.
    const auto calls = calls_for({playing(true), keep_awake(true), display(true), shown(false)}, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"refused", "refused", "Display", "release", "System", "release"}));
    EXPECT_EQ(logs.count("warning larkspin::power: power: could not inhibit sleep") - warnings, 1u);
    EXPECT_EQ(logs.count("debug larkspin::power: power: could not inhibit sleep") - debugs, 1u);
    EXPECT_GE(logs.count("power: sleep inhibited while playing hold=System"), 1u);
}

// A desktop that is slow to take a hold back does not hold up the worker's
// owner (the exit): the owner goes at once, and the thread still gives the
// hold back afterwards, then ends.
TEST(PowerWorker, GoingDoesNotWaitForTheReleaseWhichStillFollows) {
    auto record = std::make_shared<Record>();
    record->release_blocked = true;
    auto worker = std::make_unique<power::PowerWorker>(std::make_unique<RecordingInhibitor>(record));
    ASSERT_TRUE(worker->send(playing(true)));
    ASSERT_TRUE(wait_until([&] { return record->snapshot() == std::vector<std::string>{"System"}; }, 10s));

    auto gone = std::async(std::launch::async, [&] { worker.reset(); });
    const bool went = gone.wait_for(5s) == std::future_status::ready;
    // Whatever happened, the release may now go on, so nothing stays blocked.
    const auto before_release = record->snapshot();
    record->unblock_release();
    gone.wait();
    EXPECT_TRUE(went) << "dropping the worker waited for the desktop";
    EXPECT_EQ(before_release, std::vector<std::string>{"System"});
    EXPECT_TRUE(wait_until([&] { return record->is_dropped(); }, 10s)) << "the worker's thread did not end";
    EXPECT_EQ(record->snapshot(), (std::vector<std::string>{"System", "release"}));
}

}  // namespace
}  // namespace larkspin::test
