#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bridge_harness.hpp"
#include "http_client.hpp"

namespace larkspin::test {
namespace {

using Clock = std::chrono::steady_clock;

// A dispatcher that knows no command and lets go of each call on another thread
// a moment after saying so, as the session does when it drops its own copy of
// the call while the main loop finishes the job. The moment varies from call to
// call over a few microseconds, so that a burst lands releases on every step of
// the job's ending.
class LateReleasingDispatcher {
public:
    LateReleasingDispatcher()
        : releaser_([this](std::stop_token stop) {
              std::minstd_rand delays(7);
              std::uniform_int_distribution<int> nanoseconds(0, 4000);
              while (!stop.stop_requested()) {
                  std::unique_ptr<framework::CommandCall> call(slot_.exchange(nullptr));
                  if (!call) continue;
                  const auto until = Clock::now() + std::chrono::nanoseconds(nanoseconds(delays));
                  while (Clock::now() < until) {
                  }
              }
              delete slot_.exchange(nullptr);
          }) {}

    framework::InvokeHandler handler() {
        return [this](framework::CommandCall&& call) {
            auto* held = new framework::CommandCall(std::move(call));
            framework::CommandCall* empty = nullptr;
            while (!slot_.compare_exchange_weak(empty, held)) empty = nullptr;
            return false;
        };
    }

private:
    std::atomic<framework::CommandCall*> slot_{nullptr};
    std::jthread releaser_;  // spins: the releases must not wait for a wake-up
};

// An unknown command is "not found" whatever the order in which the dispatcher's
// word and the release of the call reach the bridge.
TEST(CallVerdict, AnUnknownCommandIsNotFoundHoweverLateItsCallIsReleased) {
    LateReleasingDispatcher dispatcher;
    BridgeHarness harness(dispatcher.handler(), false);
    constexpr int kConnections = 2;
    constexpr int kCallsPerConnection = 300;
    std::atomic<int> wrong{0};
    auto connection = [&] {
        TestClient client(harness.port());
        if (client.connect()) return void(++wrong);
        std::string first_wrong;
        for (int i = 0; i < kCallsPerConnection; ++i) {
            auto req = make_request(http::verb::post, harness.port(), "/ipc/remote_cancel_upload",
                                    {{"X-Larkspin-Token", harness.token()}, {"Content-Type", "application/json"}},
                                    "{}");
            const auto r = client.send(req);
            if (r.error) return void(ADD_FAILURE() << r.error.message());
            if (r.status != 404 || r.body != R"("Command remote_cancel_upload not found")") {
                if (wrong++ == 0) ADD_FAILURE() << "answered " << r.status << " " << r.body;
            }
        }
    };
    std::vector<std::future<void>> running;
    for (int c = 0; c < kConnections; ++c) running.push_back(std::async(std::launch::async, connection));
    for (auto& f : running) f.get();
    EXPECT_EQ(wrong.load(), 0) << "of " << kConnections * kCallsPerConnection << " calls";
}

}  // namespace
}  // namespace larkspin::test
