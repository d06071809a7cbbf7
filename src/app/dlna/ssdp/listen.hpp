#pragma once
// The listen task's body. Included only by the start, which owns Asio's headers.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include <memory>

#include "app/dlna/ssdp/search_reply.hpp"

namespace larkspin::dlna::ssdp {

// Answers each search received on `socket` (bound to the discovery port) with
// unicast replies to its sender, at once. Per-datagram failures are logged at
// debug level; runs until cancelled.
boost::asio::awaitable<void> listen(boost::asio::ip::udp::socket socket, std::shared_ptr<const SsdpShared> shared);

}  // namespace larkspin::dlna::ssdp
