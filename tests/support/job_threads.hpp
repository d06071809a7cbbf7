#pragma once
// A stand-in for the program's blocking pool: each job on a thread of its own,
// every thread joined when the object goes (or at join()). For work that ends by
// itself, such as an episode stream's requests once the stream has let go.
#include <exception>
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
            start([job = std::move(job)] { job(std::stop_token{}); });
        };
    }
    // Runs `job` on a new thread; never waits. A failure that escapes the job
    // ends that job alone, as on the program's blocking pool.
    std::function<void(std::function<void()>)> post() {
        return [this](std::function<void()> job) {
            start([job = std::move(job)] {
                try {
                    job();
                } catch (const std::exception&) {
                }
            });
        };
    }
    // A job may start the next one as it ends, so the joining goes on until no
    // thread is left; each is joined outside the lock that starting one takes.
    void join() {
        for (;;) {
            std::vector<std::thread> done;
            {
                std::lock_guard lock(mutex_);
                if (threads_.empty()) return;
                done.swap(threads_);
            }
            for (auto& t : done) t.join();
        }
    }

private:
    void start(std::function<void()> body) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(body));
    }

    std::mutex mutex_;
    std::vector<std::thread> threads_;  // under mutex_
};

}  // namespace larkspin::test
