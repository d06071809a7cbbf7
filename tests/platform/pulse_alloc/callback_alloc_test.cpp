// Counts C++ allocations made on the thread that runs the output's data callback
// while it plays, pauses and flushes. This executable replaces the global
// operator new so that every allocation in the process passes the counter.
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pulse/pulse_daemon.hpp"
#include "platform/pulse/shared_output.hpp"
#include "platform/pulse/tone_feeder.hpp"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_callback_allocations{0};

// The sound server's loop thread of the output is named "ls-audio-cb".
bool on_callback_thread() noexcept
{
    char name[16] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    return std::strcmp(name, "ls-audio-cb") == 0;
}

void* counted_alloc(std::size_t n)
{
    if (g_counting.load(std::memory_order_relaxed) && on_callback_thread())
        g_callback_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return counted_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace larkspin::pulse {
namespace {

using namespace std::chrono_literals;

TEST(CallbackAllocations, NoneWhilePlayingPausingAndFlushing)
{
    test::PulseDaemon daemon({{"alpha", "Alpha"}});
    auto state = std::make_shared<audio::PlaybackState>();
    auto out = open_shared_output(state, std::nullopt, {});
    ASSERT_TRUE(out) << out.error().to_string();
    test::ToneFeeder feeder(std::move((*out)->ring()), 440.0, 0.5F);
    // A fresh null sink sleeps up to two seconds before it first adapts to the
    // stream's latency; count only once the stream is really playing.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (state->output_samples.load() < 9600 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(state->output_samples.load(), 9600U);

    g_counting = true;
    const auto before = state->output_samples.load();
    std::this_thread::sleep_for(1000ms);
    state->paused = true;
    std::this_thread::sleep_for(200ms);
    state->flushing = true;
    state->paused = false;
    std::this_thread::sleep_for(200ms);
    state->flushing = false;
    std::this_thread::sleep_for(200ms);
    g_counting = false;

    EXPECT_GT(state->output_samples.load(), before + 48000);
    EXPECT_EQ(g_callback_allocations.load(), 0);
    (*out)->stop();
}

// Guards the test against a counter that never fires: a thread with the callback
// thread's name that allocates is counted.
TEST(CallbackAllocations, CounterSeesTheCallbackThread)
{
    g_callback_allocations = 0;
    g_counting = true;
    std::thread t([] {
        ::prctl(PR_SET_NAME, "ls-audio-cb", 0, 0, 0);
        auto* p = new int(3);
        delete p;
    });
    t.join();
    g_counting = false;
    EXPECT_EQ(g_callback_allocations.load(), 1);
}

}  // namespace
}  // namespace larkspin::pulse
