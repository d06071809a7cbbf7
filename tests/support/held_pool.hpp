#pragma once
// Holding the runtime's blocking pool, to put something (a cancel, say) between
// a request that queues a job and the thread that takes it, and telling when
// everything queued has ended, instead of sleeping.
#include <atomic>
#include <cstddef>
#include <future>
#include <latch>
#include <memory>
#include <utility>

#include "platform/runtime/runtime.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

// Keeps `threads` threads of the runtime's blocking pool busy until open() or its
// end, so that a job posted meanwhile waits in the queue.
class HeldPool {
public:
    HeldPool(runtime::Runtime& runtime, std::size_t threads) {
        for (std::size_t i = 0; i < threads; ++i)
            runtime.spawn_blocking([taken = taken_, opened = opened_] {
                ++*taken;
                opened.wait();
            });
        held_ = wait_until([&] { return taken_->load() == threads; });
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    ~HeldPool() { open(); }

    bool held() const { return held_; }
    void open() {
        if (std::exchange(open_, true)) return;
        gate_.set_value();
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    std::shared_ptr<std::atomic<std::size_t>> taken_ = std::make_shared<std::atomic<std::size_t>>(0);
    bool held_ = false;
    bool open_ = false;
};

// Whether every job queued on the pool (of `threads` threads) before the call has
// ended, within the usual bound: the pool takes jobs in order, and `threads`
// jobs that wait for one another run only once every thread is free.
inline bool pool_drained(runtime::Runtime& runtime, std::size_t threads) {
    auto all_free = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
    auto done = std::make_shared<std::atomic<std::size_t>>(0);
    for (std::size_t i = 0; i < threads; ++i)
        runtime.spawn_blocking([all_free, done] {
            all_free->arrive_and_wait();
            ++*done;
        });
    return wait_until([&] { return done->load() == threads; });
}

}  // namespace larkspin::test
