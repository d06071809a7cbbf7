#pragma once
// The byte stream under the sync socket's WebSocket: TCP, or TLS over that TCP,
// chosen when the connection is made. With one stream type for both, the WebSocket
// layer is compiled once; and each read, write and teardown reaches the chosen
// layer through a type-erased handler, so neither layer is compiled again for
// every WebSocket operation that reads or writes. Only sync_socket.cpp includes it.
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/role.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace larkspin::remote::socket {

// Up to `N` buffers of a sequence, held by value: an operation may read or write
// fewer bytes than it is offered, so the buffers past the first N wait for the
// next call.
template <class Buffer, std::size_t N = 8>
struct BufferList {
    using value_type = Buffer;
    using const_iterator = const Buffer*;

    std::array<Buffer, N> items{};
    std::size_t count = 0;

    template <class Sequence>
    static BufferList first_of(const Sequence& sequence) {
        BufferList list;
        for (auto it = boost::asio::buffer_sequence_begin(sequence);
             it != boost::asio::buffer_sequence_end(sequence) && list.count < N; ++it) {
            const Buffer buffer(*it);
            if (buffer.size() != 0) list.items[list.count++] = buffer;
        }
        return list;
    }
    const Buffer* begin() const noexcept { return items.data(); }
    const Buffer* end() const noexcept { return items.data() + count; }
};

// Used on one strand, the executor it was made with.
class SyncSocketStream {
public:
    using executor_type = boost::asio::ip::tcp::socket::executor_type;
    using TlsLayer = boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>;
    // A handler, type-erased, bound to the executor it was to complete on. The
    // binding is explicit because the erased handler's own executor type cannot be
    // asked not to block, which the layers under the WebSocket require.
    template <class Signature>
    using Erased = boost::asio::executor_binder<boost::asio::any_completion_handler<Signature>, executor_type>;
    using IoHandler = Erased<void(boost::system::error_code, std::size_t)>;
    using TeardownHandler = Erased<void(boost::system::error_code)>;

    // Plain TCP when `tls` is null; otherwise TLS with that context, which must
    // outlive the stream.
    SyncSocketStream(const executor_type& executor, boost::asio::ssl::context* tls);

    executor_type get_executor() noexcept { return tcp_.get_executor(); }
    // The TCP socket, under TLS or not: what connects and what a cancel reaches.
    // (A bare socket: the connection keeps its own timer, so a timed stream's
    // would only be compiled into every read and write.)
    boost::asio::ip::tcp::socket& next_layer() noexcept { return tcp_; }
    // The TLS layer, or null on a plain connection.
    TlsLayer* tls() noexcept { return tls_ ? &*tls_ : nullptr; }

    template <class Signature, class Handler>
    Erased<Signature> erase(Handler&& handler) {
        executor_type executor = boost::asio::get_associated_executor(handler, get_executor());
        return boost::asio::bind_executor(std::move(executor), boost::asio::any_completion_handler<Signature>(
                                                                   std::forward<Handler>(handler)));
    }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, BufferList<boost::asio::mutable_buffer> list) {
                start_read(list, erase<void(boost::system::error_code, std::size_t)>(std::move(handler)));
            },
            token, BufferList<boost::asio::mutable_buffer>::first_of(buffers));
    }
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, BufferList<boost::asio::const_buffer> list) {
                start_write(list, erase<void(boost::system::error_code, std::size_t)>(std::move(handler)));
            },
            token, BufferList<boost::asio::const_buffer>::first_of(buffers));
    }

    void teardown(boost::beast::role_type role, boost::system::error_code& ec);
    void start_teardown(boost::beast::role_type role, TeardownHandler handler);

private:
    void start_read(const BufferList<boost::asio::mutable_buffer>& buffers, IoHandler handler);
    void start_write(const BufferList<boost::asio::const_buffer>& buffers, IoHandler handler);

    boost::asio::ip::tcp::socket tcp_;
    std::optional<TlsLayer> tls_;
};

// The WebSocket layer closes its stream through these (found by argument lookup).
inline void teardown(boost::beast::role_type role, SyncSocketStream& stream, boost::system::error_code& ec) {
    stream.teardown(role, ec);
}
template <class Handler>
void async_teardown(boost::beast::role_type role, SyncSocketStream& stream, Handler&& handler) {
    stream.start_teardown(role, stream.erase<void(boost::system::error_code)>(std::forward<Handler>(handler)));
}

}  // namespace larkspin::remote::socket
