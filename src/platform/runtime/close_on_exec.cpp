#include "platform/runtime/close_on_exec.hpp"

namespace larkspin::runtime {

boost::system::error_code accept_close_on_exec(boost::asio::ip::tcp::acceptor& acceptor,
                                               boost::asio::ip::tcp::socket& peer) {
    using tcp = boost::asio::ip::tcp;
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            return {errno, boost::asio::error::get_system_category()};
        }
        boost::system::error_code ec;
        peer.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec) ::close(fd);
        return ec;
    }
}

}  // namespace larkspin::runtime
