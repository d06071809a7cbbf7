#pragma once
// The discovery side of a running server: answering searches and advertising the
// device on every listed interface. Started by each server start once the HTTP
// listener is bound, stopped by the next stop or start; it sends no farewell.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/dlna/ssdp/interface_addr.hpp"

namespace boost::asio {
class io_context;
}

namespace larkspin::dlna::ssdp {

struct AnnouncerConfig {
    std::string server_name;
    std::string device_uuid;  // lower-case hyphenated, without "uuid:"
    std::vector<InterfaceAddr> interfaces;  // best first
    std::uint16_t http_port = 0;
    // From the end of one announcement cycle to the start of the next.
    std::chrono::milliseconds announce_interval = std::chrono::seconds(450);
};

// Owns the discovery tasks; destroying it ends them and waits until they have
// ended (the discovery port is closed then). Worker thread only: never a thread of
// the runtime the tasks run on.
class Announcer {
public:
    virtual ~Announcer() = default;
};

inline constexpr std::string_view kNoInterfaceError = "no IPv4 network interface";

// Starts the tasks on `io` (the server's runtime). Fails with the text the
// status shows after "SSDP: ": kNoInterfaceError for an empty interface list, else
// the socket error.
tl::expected<std::unique_ptr<Announcer>, std::string> start(boost::asio::io_context& io, AnnouncerConfig config);

}  // namespace larkspin::dlna::ssdp
