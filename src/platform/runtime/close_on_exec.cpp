/*
 * Takes one connection from a listener, retrying or shedding inside the loop, and tells errors
 * worth waiting out from the rest.
 */
#include "platform/runtime/close_on_exec.hpp"

#include "platform/runtime/accept_guard.hpp"

namespace larkspin::runtime {

boost::system::error_code accept_close_on_exec(boost::asio::ip::tcp::acceptor& acceptor,
                                               boost::asio::ip::tcp::socket& peer) {
    using tcp = boost::asio::ip::tcp;
    hold_descriptor_reserve();
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
            // True means one queued connection was removed, so another accept is worth trying; on
            // false, EMFILE or ENFILE goes back to the caller instead of spinning here.
            if (out_of_descriptors(error) && refuse_one_connection(acceptor.native_handle(), error)) continue;
            return {error, boost::asio::error::get_system_category()};
        }
        boost::system::error_code ec;
        peer.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
        // A failed assign leaves fd owned by this function, so without the close it would leak.
        if (ec) ::close(fd);
        return ec;
    }
}

bool accept_starved(const boost::system::error_code& ec) noexcept {
    // Error numbers are compared only within the system category, since another category may give
    // the same number another meaning.
    if (ec.category() != boost::asio::error::get_system_category()) return false;
    const int error = ec.value();
    return out_of_descriptors(error) || error == ENOBUFS || error == ENOMEM;
}

}  // namespace larkspin::runtime
