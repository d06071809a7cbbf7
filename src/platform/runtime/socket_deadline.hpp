#pragma once
// The time limit of the small local servers' socket steps (read a request, write
// an answer, drain): arm it before a step, settle it when the step ends. A limit
// that passes while the step waits closes the socket, so the step ends with an
// error; time between steps (a command at work) is not counted. One timer beside
// a bare socket rather than a timed stream, which compiles its timer logic into
// every operation that reads or writes. Included only by the servers' own
// sources (it brings in Asio).
#include <chrono>
#include <cstdint>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace larkspin::runtime {

// Used on the socket's executor only; the socket must outlive it.
class SocketDeadline {
public:
    explicit SocketDeadline(boost::asio::ip::tcp::socket& socket);
    SocketDeadline(const SocketDeadline&) = delete;
    SocketDeadline& operator=(const SocketDeadline&) = delete;

    // Starts counting `limit` for the next step (replacing any limit running).
    void arm(std::chrono::steady_clock::duration limit);
    // The step has ended: its limit no longer closes anything.
    void settle();
    // Settles, then closes the socket.
    void close_socket();

private:
    struct Step {
        boost::asio::ip::tcp::socket* socket;
        std::uint64_t count = 0;  // steps settled so far; a late expiry of an older one is ignored
    };
    std::shared_ptr<Step> step_;  // handlers hold it weakly: a queued expiry outlives nothing
    boost::asio::steady_timer timer_;
};

}  // namespace larkspin::runtime
