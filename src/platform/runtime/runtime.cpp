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

    Impl(std::size_t worker_count, std::size_t blocking_count)
        : workers("larkspin-rt", worker_count), blocking("larkspin-blocking", blocking_count) {
        for (ContextThreads* pool : {&workers, &blocking}) {
            if (auto started = pool->started(); !started) throw std::runtime_error(started.error());
        }
    }

    void stop() {
        std::call_once(stopped, [this] {
            workers.halt();
            blocking.halt();
        });
    }
};

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : impl_(std::make_unique<Impl>(workers == 0 ? 1 : workers, blocking == 0 ? 1 : blocking)) {}

Runtime::~Runtime() { impl_->stop(); }

void Runtime::spawn(std::function<void()> job) { asio::post(impl_->workers.io(), std::move(job)); }

void Runtime::spawn_blocking(std::function<void()> job) { asio::post(impl_->blocking.io(), std::move(job)); }

void Runtime::spawn_blocking_after(std::chrono::milliseconds delay, std::function<void()> job) {
    auto timer = std::make_shared<ProgramTimer>(impl_->workers.io(), delay);
    // The timer rides along in its own handler, so it lives exactly as long as the wait.
    timer->async_wait([this, timer, job = std::move(job)](const boost::system::error_code& ec) mutable {
        if (!ec) spawn_blocking(std::move(job));
    });
}

asio::io_context& Runtime::io_context() { return impl_->workers.io(); }

void Runtime::shutdown() { impl_->stop(); }

}  // namespace larkspin::runtime
