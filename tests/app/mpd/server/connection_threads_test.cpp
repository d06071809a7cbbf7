#include "app/mpd/server/connection_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "support/wait.hpp"

namespace larkspin::mpd {
namespace {

using namespace std::chrono_literals;

// A client that runs until the test lets it go, noting the thread it ran on.
struct HeldClient {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> ran_on;

    std::function<void()> body() {
        return [this] {
            ran_on.set_value(std::this_thread::get_id());
            released.wait();
        };
    }
};

TEST(MpdConnectionThreads, a_client_after_another_has_left_runs_on_the_same_thread) {
    ConnectionThreads threads(30s);
    std::vector<std::thread::id> ran_on;
    for (int i = 0; i < 3; ++i) {
        HeldClient client;
        auto id = client.ran_on.get_future();
        ASSERT_TRUE(threads.run(client.body()));
        ran_on.push_back(id.get());
        client.release.set_value();
        ASSERT_TRUE(test::wait_until([&] { return threads.waiting() == 1; }));
    }
    EXPECT_EQ(std::set<std::thread::id>(ran_on.begin(), ran_on.end()).size(), 1u);
}

// A finished client gives its connection slot back as the thread lets go of it,
// and the server may let the next client in at that very moment: that client
// goes to the thread that is letting go, rather than to a thread of its own
// beside one that then waits out its idle time.
TEST(MpdConnectionThreads, a_client_let_in_as_the_last_one_lets_go_runs_on_its_thread) {
    ConnectionThreads threads(30s);
    std::promise<std::thread::id> first_on;
    std::promise<std::thread::id> next_on;
    std::promise<bool> handed;
    // Run when the first client's closure is destroyed, as the slot it holds is.
    struct LetsGo {
        std::function<void()> on_release;
        ~LetsGo() {
            if (on_release) on_release();
        }
    };
    auto lets_go = std::make_shared<LetsGo>();
    lets_go->on_release = [&] {
        handed.set_value(threads.run([&] { next_on.set_value(std::this_thread::get_id()); }));
    };
    ASSERT_TRUE(threads.run([&, held = std::move(lets_go)] { first_on.set_value(std::this_thread::get_id()); }));
    ASSERT_TRUE(handed.get_future().get());
    auto next_id = next_on.get_future();
    ASSERT_EQ(next_id.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(next_id.get(), first_on.get_future().get());
}

TEST(MpdConnectionThreads, clients_at_once_each_get_a_thread_and_a_free_one_is_reused) {
    // The clients are declared first so they outlive `threads`: its destructor
    // joins the threads still inside a client's body (waiting on `released`).
    HeldClient first;
    HeldClient second;
    HeldClient third;
    ConnectionThreads threads(30s);
    auto first_on = first.ran_on.get_future();
    auto second_on = second.ran_on.get_future();
    ASSERT_TRUE(threads.run(first.body()));
    ASSERT_TRUE(threads.run(second.body()));
    // Both run at once: neither waits for the other to leave.
    ASSERT_EQ(second_on.wait_for(10s), std::future_status::ready);
    const auto first_id = first_on.get();
    EXPECT_NE(first_id, second_on.get());

    first.release.set_value();
    ASSERT_TRUE(test::wait_until([&] { return threads.waiting() == 1; }));
    auto third_on = third.ran_on.get_future();
    ASSERT_TRUE(threads.run(third.body()));
    EXPECT_EQ(third_on.get(), first_id);
    second.release.set_value();
    third.release.set_value();
}

TEST(MpdConnectionThreads, a_waiting_thread_ends_after_its_wait_and_a_stop_ends_it_at_once) {
    ConnectionThreads short_wait(20ms);
    std::atomic<int> ran{0};
    ASSERT_TRUE(short_wait.run([&] { ++ran; }));
    ASSERT_TRUE(test::wait_until([&] { return ran == 1; }));
    EXPECT_TRUE(test::wait_until([&] { return short_wait.waiting() == 0; }));
    // A thread started afresh serves the next client.
    ASSERT_TRUE(short_wait.run([&] { ++ran; }));
    EXPECT_TRUE(test::wait_until([&] { return ran == 2; }));

    ConnectionThreads long_wait(1h);
    ASSERT_TRUE(long_wait.run([] {}));
    ASSERT_TRUE(test::wait_until([&] { return long_wait.waiting() == 1; }));
    const auto began = std::chrono::steady_clock::now();
    long_wait.stop_and_join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_FALSE(long_wait.run([] { FAIL() << "ran after the stop"; }));
}

}  // namespace
}  // namespace larkspin::mpd
