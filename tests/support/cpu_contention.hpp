#pragma once
// A loaded machine made on purpose: busy threads of the test, all on one core,
// competing there with a program the test started on that core alone. The
// program's background work (at a lower priority) then gets little of it, as it
// does on a user's busy machine, and a wait that does not hear a stop shows.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace larkspin::test {

// The last core this process may run on; none when that cannot be read.
inline std::optional<int> last_allowed_cpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return std::nullopt;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return std::nullopt;
}

// `threads` threads spinning on core `cpu` from construction until the object goes.
class CpuContention {
public:
    CpuContention(int cpu, int threads) {
        for (int i = 0; i < threads; ++i)
            spinners_.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                (void)pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                std::uint64_t spins = 0;
                while (!done_.load(std::memory_order_relaxed)) ++spins;
                spun_ += spins;
            });
    }
    ~CpuContention() {
        done_ = true;
        spinners_.clear();
    }
    CpuContention(const CpuContention&) = delete;
    CpuContention& operator=(const CpuContention&) = delete;

private:
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> spun_{0};
    std::vector<std::jthread> spinners_;  // last: joined before the flag goes
};

}  // namespace larkspin::test
