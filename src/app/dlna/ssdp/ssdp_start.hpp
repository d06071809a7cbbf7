#pragma once
// Discovery: a listen task that answers the searches renderers multicast, and
// an announce task that multicasts "ssdp:alive" on every interface at start and
// then every 450 s. Both run on the server's runtime until the server stops.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/dlna/lan_addresses.hpp"

namespace boost::asio {
class io_context;
}

namespace larkspin::dlna::ssdp {

inline constexpr std::chrono::milliseconds kAnnounceInterval = std::chrono::seconds(450);

struct StartError {
    enum class Kind {
        NoInterface,  // the interface list was empty; no socket was opened
        Io,           // a socket, bind, option or group-join failure
    };
    Kind kind;
    std::string text;  // "no IPv4 network interface", or the system's error text
};

struct StartOptions {
    // From the end of one announcement cycle to the start of the next.
    std::chrono::milliseconds announce_interval = kAnnounceInterval;
};

// The two running tasks. `abort` (or the destructor) ends both without sending
// anything: renderers forget the device when its last announcement expires. Owned
// by the server's start and stop; may be called from any thread, returns at once.
class SsdpTasks {
public:
    struct Control;
    explicit SsdpTasks(std::shared_ptr<Control> control);
    SsdpTasks(SsdpTasks&&) noexcept;
    SsdpTasks& operator=(SsdpTasks&&) noexcept;
    ~SsdpTasks();

    void abort();

private:
    std::shared_ptr<Control> control_;
};

// Binds the listen socket (0.0.0.0:1900, address reuse, group joined on each
// interface, loop-back off, time-to-live 4) and spawns both tasks on `io`.
// `interfaces` is best first; the first is the reply interface for senders no
// netmask covers. Fails, with no task running, on an empty list, a socket
// failure or when no group join succeeded.
tl::expected<SsdpTasks, StartError> start(boost::asio::io_context& io, const std::string& server_name,
                                          std::vector<InterfaceAddr> interfaces, std::uint16_t http_port,
                                          StartOptions options = {});

}  // namespace larkspin::dlna::ssdp
