// The runtime's last share may be let go on one of its own threads (a job that
// held the last share of the application): that thread cannot join itself, and
// must still find its context alive on its way out of it. Under the thread or
// address sanitizer the old way, which freed the context first, is a report.
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "core/base/thread_name.hpp"
#include "support/process_memory.hpp"
#include "support/wait.hpp"

namespace larkspin::runtime {
namespace {

using namespace std::chrono_literals;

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
