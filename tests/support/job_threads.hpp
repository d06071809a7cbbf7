#pragma once
// A stand-in for the program's blocking pool: each job on a thread of its own,
// every thread joined when the object goes (or at join()). For work that ends by
// itself, such as an episode stream's requests once the stream has let go.
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace larkspin::test {

class JobThreads {
public:
    JobThreads() = default;
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;
    ~JobThreads() { join(); }

    // Runs `job` on a new thread with a token that is never stopped; never waits.
    std::function<void(std::function<void(std::stop_token)>)> spawn() {
        return [this](std::function<void(std::stop_token)> job) {
            std::lock_guard lock(mutex_);
            threads_.emplace_back([job = std::move(job)] { job(std::stop_token{}); });
        };
    }
    void join() {
        std::vector<std::thread> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(threads_);
        }
        for (auto& t : done) t.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace larkspin::test
