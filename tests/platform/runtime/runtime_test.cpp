// What the runtime's shutdown does with work that can no longer run: destroyed
// then, not kept for the runtime's own end, which a job holding the runtime
// would otherwise put off for ever.
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace larkspin::runtime
