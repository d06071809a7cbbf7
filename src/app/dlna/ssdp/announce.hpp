#pragma once
// The announce task's body. Included only by the start, which owns Asio's headers.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "app/dlna/ssdp/search_reply.hpp"

namespace larkspin::dlna::ssdp {

// Every cycle multicasts the five "ssdp:alive" announcements on each interface,
// from a socket of that interface's own; the first cycle at once, the next
// `interval` after the end of the one before. Runs until cancelled.
boost::asio::awaitable<void> announce(std::shared_ptr<const SsdpShared> shared, std::chrono::milliseconds interval);

}  // namespace larkspin::dlna::ssdp
