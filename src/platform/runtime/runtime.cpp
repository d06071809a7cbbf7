#include "platform/runtime/runtime.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/runtime/context_threads.hpp"
#include "platform/runtime/program_timer.hpp"

namespace larkspin::runtime {

namespace asio = boost::asio;

// Two private contexts with their threads. The runtime's last owner may let go
// on one of those threads (a job that held the last share of the application):
// that thread cannot join itself, so it is detached and keeps its context until
// it has left it (ContextThreads::halt).
struct Runtime::Impl {
    ContextThreads workers;
    ContextThreads blocking;
    std::once_flag stopped;
    std::mutex accepting_lock;
    bool accepting = true;  // under accepting_lock

    Impl(std::size_t worker_count, std::size_t blocking_count)
        : workers("larkspin-rt", worker_count), blocking("larkspin-blocking", blocking_count) {
        for (ContextThreads* pool : {&workers, &blocking}) {
            if (auto started = pool->started(); !started) throw std::runtime_error(started.error());
        }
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
            const bool from_inside = workers.io().get_executor().running_in_this_thread() ||
                                     blocking.io().get_executor().running_in_this_thread();
            workers.halt();
            blocking.halt();
            // Jobs and waits that will never run now are destroyed here rather than
            // with the runtime: many hold the application handle, and so the
            // runtime, which would then never be destroyed at all. A thread still
            // inside keeps its context's queue until it has left.
            if (from_inside) return;
            workers.drop_queued_work();
            blocking.drop_queued_work();
        });
    }
};

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : impl_(std::make_unique<Impl>(workers == 0 ? 1 : workers, blocking == 0 ? 1 : blocking)) {}

Runtime::~Runtime() { impl_->stop(); }

// A job refused after shutdown is destroyed on return, outside the lock.
void Runtime::spawn(std::function<void()> job) {
    impl_->admit([&] { asio::post(impl_->workers.io(), std::move(job)); });
}

void Runtime::spawn_blocking(std::function<void()> job) {
    impl_->admit([&] { asio::post(impl_->blocking.io(), std::move(job)); });
}

void Runtime::spawn_blocking_after(std::chrono::milliseconds delay, std::function<void()> job) {
    impl_->admit([&] {
        auto timer = std::make_shared<ProgramTimer>(impl_->workers.io(), delay);
        // The timer rides along in its own handler, so it lives exactly as long as the wait.
        timer->async_wait([this, timer, job = std::move(job)](const boost::system::error_code& ec) mutable {
            if (!ec) spawn_blocking(std::move(job));
        });
    });
}

asio::io_context& Runtime::io_context() { return impl_->workers.io(); }

void Runtime::shutdown() { impl_->stop(); }

}  // namespace larkspin::runtime
