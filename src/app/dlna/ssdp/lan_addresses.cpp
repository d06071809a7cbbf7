#include "app/dlna/ssdp/lan_addresses.hpp"

namespace larkspin::dlna {

// Until the interface enumeration lands no address is known: the server then
// answers on 0.0.0.0 and announces nothing.
std::vector<InterfaceAddr> lan_ipv4_addrs() { return {}; }

}  // namespace larkspin::dlna
