#pragma once
// The order of the machine's interface addresses: loopback and non-IPv4 entries
// dropped, the rest by preference rank (see interface_rank.hpp), the system's
// order kept among equals.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/dlna/ssdp/interface_addr.hpp"
#include "app/dlna/ssdp/interface_rank.hpp"

namespace larkspin::dlna {

// Drops loopback (127.0.0.0/8) and non-IPv4 entries and sorts the rest stably by
// `rank_interface`. Pure.
std::vector<InterfaceAddr> order_lan_addresses(std::span<const AdapterAddress> entries);

}  // namespace larkspin::dlna
