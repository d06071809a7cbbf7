// What the runtime's shutdown does with work that can no longer run (destroyed
// then, not kept for the runtime's own end, which a job holding the runtime would
// otherwise put off for ever), and a last share let go on one of its own threads
// (a job that held the last share of the application): that thread cannot join
// itself, and must still find its context alive on its way out of it. Under the
// thread or address sanitizer the old way, which freed the context first, is a
// report.
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/thread_name.hpp"
#include "support/log_capture.hpp"
#include "support/process_memory.hpp"
#include "support/wait.hpp"

namespace larkspin::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, ShutdownDestroysQueuedWorkThatHoldsTheRuntime) {
    auto runtime = std::make_shared<Runtime>(1, 1);
    const std::weak_ptr<Runtime> weak = runtime;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    runtime->spawn_blocking_after(1h, [runtime, token] {});
    token.reset();
    ASSERT_FALSE(held.expired());  // the wait holds it
    runtime->shutdown();
    EXPECT_TRUE(held.expired());
    runtime.reset();
    EXPECT_TRUE(weak.expired());
}

// A job that throws is that job's failure alone: it is logged, and the pool's
// one thread goes on with the next job instead of ending the program.
TEST(Runtime, AJobThatThrowsIsLoggedAndThePoolGoesOn) {
    auto& log = test::LogCapture::instance();
    const auto before = log.count("a background job failed");
    Runtime runtime(1, 1);
    runtime.spawn_blocking([] { throw std::runtime_error("disk on fire"); });
    std::promise<void> ran;
    runtime.spawn_blocking([&ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(log.count("a background job failed"), before + 1);
    EXPECT_NE(log.text().find("disk on fire"), std::string::npos);
    runtime.shutdown();
}

TEST(Runtime, WorkHandedOverAfterShutdownIsDestroyedAtOnce) {
    using Spawn = std::function<void(Runtime&, std::function<void()>)>;
    const std::vector<std::pair<std::string, Spawn>> ways = {
        {"spawn", [](Runtime& r, std::function<void()> job) { r.spawn(std::move(job)); }},
        {"spawn_blocking", [](Runtime& r, std::function<void()> job) { r.spawn_blocking(std::move(job)); }},
        {"spawn_blocking_after",
         [](Runtime& r, std::function<void()> job) { r.spawn_blocking_after(0ms, std::move(job)); }},
    };
    for (const auto& [name, spawn] : ways) {
        auto runtime = std::make_shared<Runtime>(1, 1);
        runtime->shutdown();
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> held = token;
        bool ran = false;
        spawn(*runtime, [runtime, token = std::move(token), &ran] { ran = true; });
        EXPECT_TRUE(held.expired()) << name;
        EXPECT_FALSE(ran) << name;
    }
}


TEST(Runtime, TheLastShareLetGoOnItsOwnThreadEndsEveryThread) {
    const struct {
        const char* pool;
        void (Runtime::*spawn)(std::function<void()>);
    } cases[] = {
        {"runtime", &Runtime::spawn},
        {"blocking", &Runtime::spawn_blocking},
    };
    const auto ours = [] {
        return test::threads_named(base::kernel_thread_name("larkspin-rt")) +
               test::threads_named(base::kernel_thread_name("larkspin-blocking"));
    };
    for (const auto& c : cases) {
        auto runtime = std::make_shared<Runtime>(2, 2);
        std::promise<void> others_let_go;
        auto destroyed = std::make_shared<std::promise<void>>();
        auto job = [keep = runtime, others = others_let_go.get_future().share(), destroyed]() mutable {
            others.wait();
            keep.reset();
            destroyed->set_value();
        };
        ((*runtime).*c.spawn)(std::move(job));
        runtime.reset();
        others_let_go.set_value();
        ASSERT_EQ(destroyed->get_future().wait_for(10s), std::future_status::ready) << c.pool;
        EXPECT_TRUE(test::wait_until([&] { return ours() == 0; })) << c.pool << ": " << ours() << " threads left";
    }
}

}  // namespace
}  // namespace larkspin::runtime
