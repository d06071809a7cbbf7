#include "platform/runtime/context_threads.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::runtime {

namespace {
constexpr std::string_view kLogTarget = "larkspin::runtime";
}  // namespace

// Shared by the owner and by each thread: a thread that halt() had to detach
// (the caller itself) still returns through the context's run() after the owner
// has gone, so the context lasts until that thread has left it.
struct ContextThreads::State {
    State(std::string name_in, std::size_t count_in)
        : name(std::move(name_in)), count(count_in), guard(boost::asio::make_work_guard(io)) {}

    std::string name;
    std::size_t count;
    // An io_context that can let go of its queued handlers before it is
    // destroyed: the step its own destructor takes first, taken at a shutdown
    // instead. The services stay until the context itself goes.
    struct DroppingContext : boost::asio::io_context {
        void drop_queued_work() { shutdown(); }
    };

    DroppingContext io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::vector<std::thread> threads;
};

ContextThreads::ContextThreads(std::string thread_name, std::size_t threads)
    : state_(std::make_shared<State>(std::move(thread_name), threads)) {}

ContextThreads::~ContextThreads() { halt(); }

tl::expected<boost::asio::io_context*, std::string> ContextThreads::started() {
    try {
        while (state_->threads.size() < state_->count) {
            state_->threads.emplace_back([state = state_] {
                base::set_current_thread_name(state->name);
                // A job that throws ends that job only: the failure is logged and
                // the thread goes back to the queue, as a task's failure is its own
                // and never the program's. run() returns normally only once the
                // context is stopped.
                for (;;) {
                    try {
                        state->io.run();
                        return;
                    } catch (const std::exception& e) {
                        log::error(kLogTarget, "a background job failed", {{"thread", state->name}, {"err", e.what()}});
                    } catch (...) {
                        log::error(kLogTarget, "a background job failed",
                                   {{"thread", state->name}, {"err", "unknown exception"}});
                    }
                }
            });
        }
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return &state_->io;
}

boost::asio::io_context& ContextThreads::io() { return state_->io; }

void ContextThreads::halt() {
    state_->guard.reset();
    state_->io.stop();
    for (auto& t : state_->threads) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
    state_->threads.clear();
}

void ContextThreads::drop_queued_work() { state_->io.drop_queued_work(); }

}  // namespace larkspin::runtime
