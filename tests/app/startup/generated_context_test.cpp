// The compiled-in context is built before logging exists: each way its build can
// fail ends the process with status 101 and one standard-error line saying so.
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <new>
#include <string>
#include <thread>

#include "app/startup/generated_context.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"

namespace larkspin::startup {
namespace {

TEST(GeneratedContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
    const auto caller = std::this_thread::get_id();
    bool on_caller = true;
    std::size_t stack = 0;
    auto context = build_generated_context([&]() -> tl::expected<std::shared_ptr<framework::AppContext>, std::string> {
        on_caller = std::this_thread::get_id() == caller;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        static constexpr assets::AssetTable kNoAssets({}, {}, {});
        return context::build_app_context(kNoAssets, {"/nonexistent/share", "/nonexistent/state"});
    });
    EXPECT_TRUE(context);
    EXPECT_FALSE(on_caller);
    EXPECT_GE(stack, std::size_t{8} * 1024 * 1024);
}

TEST(GeneratedContext, AFailedOrFaultingBuildEndsTheProcessSayingSo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(build_generated_context([]() -> tl::expected<std::shared_ptr<framework::AppContext>, std::string> {
                    return tl::unexpected(std::string("invalid development server address: x"));
                }),
                ::testing::ExitedWithCode(101),
                "^larkspin: building the generated context failed: invalid development server address: x\n$");
    EXPECT_EXIT(build_generated_context([]() -> tl::expected<std::shared_ptr<framework::AppContext>, std::string> {
                    throw std::bad_alloc();
                }),
                ::testing::ExitedWithCode(101), "^larkspin: building the generated context panicked: std::bad_alloc\n$");
}

}  // namespace
}  // namespace larkspin::startup
