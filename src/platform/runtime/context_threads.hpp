#pragma once
// A private runtime of a server: one io_context and the named threads that run
// it, started by the first call to `started` (a server's worker makes that call
// as it starts).
#include <cstddef>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace boost::asio {
class io_context;
}

namespace larkspin::runtime {

// Owned by one server's worker; `started` and `halt` from that worker's thread
// (or the end of the program), the context from anywhere.
class ContextThreads {
public:
    ContextThreads(std::string thread_name, std::size_t threads);
    ~ContextThreads();  // halts
    ContextThreads(const ContextThreads&) = delete;
    ContextThreads& operator=(const ContextThreads&) = delete;

    // The context with all its threads running (started on the first call); the
    // system's reason when a thread could not be started.
    tl::expected<boost::asio::io_context*, std::string> started();
    boost::asio::io_context& io();

    // Stops the context and joins its threads (one that is the calling thread
    // itself, dropping a server's last share, is detached instead, and the context
    // lasts until that thread has left it). Handlers left queued are destroyed
    // with the context.
    void halt();

    // Destroys the handlers still queued without running them, once halt() has
    // joined every thread (never from one of them): the queue's handlers may hold
    // their owner's owner, which would otherwise outlive everything.
    void drop_queued_work();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace larkspin::runtime
