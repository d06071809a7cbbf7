/*
 * Limits one socket step at a time: an expiry closes the socket only if the shared count is still
 * the one its wait was armed with.
 */
#include "platform/runtime/socket_deadline.hpp"

namespace larkspin::runtime {

SocketDeadline::SocketDeadline(boost::asio::ip::tcp::socket& socket)
    : step_(std::make_shared<Step>(Step{&socket})), timer_(socket.get_executor()) {}

void SocketDeadline::arm(std::chrono::steady_clock::duration limit) {
    timer_.expires_after(limit);
    timer_.async_wait([weak = std::weak_ptr<Step>(step_), count = step_->count](boost::system::error_code ec) {
        const auto step = weak.lock();
        if (ec || !step || step->count != count) return;
        boost::system::error_code ignored;
        step->socket->close(ignored);
    });
}

void SocketDeadline::settle() {
    // Cancelling cannot recall an expiry already queued with a clear error code; the changed count
    // makes that handler return.
    ++step_->count;
    timer_.cancel();
}

void SocketDeadline::close_socket() {
    settle();
    boost::system::error_code ignored;
    step_->socket->close(ignored);
}

}  // namespace larkspin::runtime
