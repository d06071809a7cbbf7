#include "platform/runtime/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "platform/runtime/program_timer.hpp"

namespace larkspin::runtime {

namespace asio = boost::asio;

struct Runtime::Impl {
    // A pool that can let go of its queued work before it is destroyed: the step
    // its own destructor takes first, taken at shutdown instead. The queued work
    // is destroyed without running; the services stay until the pool itself goes.
    template <class Pool>
    struct DroppingPool : Pool {
        using Pool::Pool;
        void drop_queued_work() { Pool::shutdown(); }
    };

    DroppingPool<asio::io_context> io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::vector<std::thread> workers;
    DroppingPool<asio::thread_pool> blocking;
    std::once_flag stopped;
    std::mutex accepting_lock;
    bool accepting = true;  // under accepting_lock

    Impl(std::size_t worker_count, std::size_t blocking_count) : blocking(blocking_count) {
        for (std::size_t i = 0; i < worker_count; ++i) {
            workers.emplace_back([this] {
                base::set_current_thread_name("larkspin-rt");
                io.run();
            });
        }
        name_blocking_threads(blocking_count);
    }

    // Each pool thread must take exactly one naming job: a job holds its thread
    // until all of them have run, so none can take a second. Returns once every
    // thread is named, before any other job can be queued.
    void name_blocking_threads(std::size_t count) {
        auto all_named = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            asio::post(blocking, [all_named] {
                base::set_current_thread_name("larkspin-blocking");
                all_named->arrive_and_wait();
            });
        }
        all_named->wait();
    }

    // Runs `post` unless shutdown has begun. Posting never runs a job in place, so
    // no job runs under the lock.
    template <class Post>
    void admit(Post post) {
        std::lock_guard lock(accepting_lock);
        if (accepting) post();
    }

    void stop() {
        std::call_once(stopped, [this] {
            {
                std::lock_guard lock(accepting_lock);
                accepting = false;
            }
            // A job that stops the runtime is still running on one of its threads.
            const bool from_inside =
                io.get_executor().running_in_this_thread() || blocking.get_executor().running_in_this_thread();
            guard.reset();
            io.stop();
            for (auto& t : workers) {
                if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
                else if (t.joinable()) t.detach();
            }
            blocking.stop();
            blocking.join();
            // Jobs and waits that will never run now are destroyed here rather than
            // with the runtime: many hold the application handle, and so the
            // runtime, which would then never be destroyed at all.
            if (from_inside) return;
            io.drop_queued_work();
            blocking.drop_queued_work();
        });
    }
};

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : impl_(std::make_unique<Impl>(workers == 0 ? 1 : workers, blocking == 0 ? 1 : blocking)) {}

Runtime::~Runtime() { impl_->stop(); }

// A job refused after shutdown is destroyed on return, outside the lock.
void Runtime::spawn(std::function<void()> job) {
    impl_->admit([&] { asio::post(impl_->io, std::move(job)); });
}

void Runtime::spawn_blocking(std::function<void()> job) {
    impl_->admit([&] { asio::post(impl_->blocking, std::move(job)); });
}

void Runtime::spawn_blocking_after(std::chrono::milliseconds delay, std::function<void()> job) {
    impl_->admit([&] {
        auto timer = std::make_shared<ProgramTimer>(impl_->io, delay);
        // The timer rides along in its own handler, so it lives exactly as long as the wait.
        timer->async_wait([this, timer, job = std::move(job)](const boost::system::error_code& ec) mutable {
            if (!ec) spawn_blocking(std::move(job));
        });
    });
}

asio::io_context& Runtime::io_context() { return impl_->io; }

void Runtime::shutdown() { impl_->stop(); }

}  // namespace larkspin::runtime
