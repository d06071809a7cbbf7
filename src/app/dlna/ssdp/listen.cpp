#include "app/dlna/ssdp/listen.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>

#include <array>
#include <optional>
#include <string_view>

#include "core/logging/log.hpp"

namespace larkspin::dlna::ssdp {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view kListenLogTarget = "larkspin_lib::dlna::ssdp";
// Searches are small; one that does not fit this is not answered.
constexpr std::size_t kReceiveBuffer = 2048;

// In network byte order, as the interface list holds addresses.
std::optional<std::uint32_t> sender_ipv4(const asio::ip::address& address) {
    if (address.is_v4()) return htonl(address.to_v4().to_uint());
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return htonl(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_uint());
    }
    return std::nullopt;
}

asio::awaitable<bool> was_cancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

}  // namespace

// GCC 12 pairs the coroutine frame's sized operator delete with the wrong operator
// new when it inlines this loop's frame and warns; asio allocates and frees the frame
// through the same pair of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> listen(udp::socket socket, std::shared_ptr<const SsdpShared> shared) {
    // One byte more than a search may hold, so that a longer datagram shows as one.
    std::array<char, kReceiveBuffer + 1> buffer{};
    for (;;) {
        udp::endpoint sender;
        const auto [ec, size] =
            co_await socket.async_receive_from(asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable));
        if (co_await was_cancelled()) co_return;
        if (ec) {
            log::debug(kListenLogTarget, "SSDP recv failed", {{"err", ec.message()}});
            continue;
        }
        if (size > kReceiveBuffer) continue;
        const auto replies =
            search_replies(std::string_view(buffer.data(), size), sender_ipv4(sender.address()), *shared);
        for (const std::string& reply : replies) {
            const auto [send_error, sent] =
                co_await socket.async_send_to(asio::buffer(reply), sender, asio::as_tuple(asio::use_awaitable));
            if (co_await was_cancelled()) co_return;
            if (send_error) log::debug(kListenLogTarget, "SSDP unicast reply failed", {{"err", send_error.message()}});
        }
    }
}
#pragma GCC diagnostic pop

}  // namespace larkspin::dlna::ssdp
