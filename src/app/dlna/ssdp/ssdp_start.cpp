/*
 * Opens the discovery socket, spawns the listen and announce coroutines, and returns a handle that
 * ends them. Each task has a strand and a cancellation signal in a slot held by both the handle
 * and the task's completion handler, so the slot lasts as long as either needs it. Both tasks read
 * one constant SsdpShared. Aborting only posts the cancellation, so a task may still run, and the
 * socket stay open, for a while after the call returns.
 */
#include "app/dlna/ssdp/ssdp_start.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "app/dlna/device_uuid.hpp"
#include "app/dlna/ssdp/announce.hpp"
#include "app/dlna/ssdp/listen.hpp"
#include "app/dlna/ssdp/messages.hpp"
#include "core/logging/log.hpp"

namespace larkspin::dlna::ssdp {

namespace asio = boost::asio;
using asio::ip::udp;

// One task: its strand (so the abort reaches the coroutine on its own executor)
// and the signal its co_spawn is bound to.
struct TaskSlot {
    explicit TaskSlot(asio::io_context& io) : strand(asio::make_strand(io)) {}
    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;
};

// Keeps the Asio types out of the header, where this struct is only declared.
struct SsdpTasks::Control {
    explicit Control(asio::io_context& io)
        : listen(std::make_shared<TaskSlot>(io)), announce(std::make_shared<TaskSlot>(io)) {}
    std::shared_ptr<TaskSlot> listen;
    std::shared_ptr<TaskSlot> announce;
};

namespace {

constexpr std::string_view kSsdpLogTarget = "larkspin_lib::dlna::ssdp";
constexpr std::string_view kNoInterfaceText = "no IPv4 network interface";

StartError io_error(const boost::system::error_code& ec) { return {StartError::Kind::Io, ec.message()}; }

tl::expected<udp::socket, StartError> open_listen_socket(asio::io_context& io,
                                                         const std::vector<InterfaceAddr>& interfaces) {
    udp::socket socket(io);
    boost::system::error_code ec;
    // Each later step runs only while ec is clear, so the first failure is the one reported, and
    // the local socket closes on the early return.
    socket.open(udp::v4(), ec);
    // Must come before bind, which would otherwise fail when another discovery program on this
    // machine already holds the port, even one that allows sharing.
    if (!ec) socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) socket.non_blocking(true, ec);
    if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), kPort), ec);
    if (ec) return tl::unexpected(io_error(ec));

    const auto group = asio::ip::make_address_v4(kGroupAddress);
    // One successful join is enough to go on. Failures are logged at debug level, and the last of
    // them is returned only when no join succeeded.
    bool joined = false;
    boost::system::error_code last_join_error;
    for (const InterfaceAddr& interface : interfaces) {
        boost::system::error_code join_error;
        socket.set_option(asio::ip::multicast::join_group(group, asio::ip::address_v4(interface.ip)), join_error);
        if (!join_error) {
            joined = true;
            continue;
        }
        last_join_error = join_error;
        log::debug(kSsdpLogTarget, "SSDP join failed on interface",
                   {{"ip", dotted_quad(interface.ip)}, {"err", join_error.message()}});
    }
    if (!joined) return tl::unexpected(io_error(last_join_error));

    socket.set_option(asio::ip::multicast::enable_loopback(false), ec);
    if (!ec) socket.set_option(asio::ip::multicast::hops(kMulticastTtl), ec);
    if (ec) return tl::unexpected(io_error(ec));
    return socket;
}

template <class Task>
void spawn_on(const std::shared_ptr<TaskSlot>& slot, Task task) {
    // The task's own end (cancelled or not) is reported nowhere: it runs until
    // aborted. Its completion holds the slot, whose signal the task stays attached
    // to until it has ended.
    asio::co_spawn(slot->strand, std::move(task),
                   asio::bind_cancellation_slot(slot->signal.slot(), [slot](std::exception_ptr) {}));
}

}  // namespace

SsdpTasks::SsdpTasks(std::shared_ptr<Control> control) : control_(std::move(control)) {}
SsdpTasks::SsdpTasks(SsdpTasks&&) noexcept = default;

SsdpTasks& SsdpTasks::operator=(SsdpTasks&& other) noexcept {
    if (this != &other) {
        // Ends the tasks this handle already holds; replacing control_ alone would leave them
        // running with nothing left to abort them. The self-check above keeps a self-move from
        // ending its own tasks.
        abort();
        control_ = std::move(other.control_);
    }
    return *this;
}

SsdpTasks::~SsdpTasks() { abort(); }

void SsdpTasks::abort() {
    // Null after an earlier abort or a move, so a second call or the destruction of a moved-from
    // handle does nothing.
    if (!control_) return;
    // Each posted handler holds its own slot, so the signal still exists when the handler runs,
    // although control_ is dropped right after the loop.
    for (const std::shared_ptr<TaskSlot>& slot : {control_->listen, control_->announce}) {
        // The signal is not thread-safe: it is emitted on the task's own strand.
        asio::post(slot->strand, [slot] { slot->signal.emit(asio::cancellation_type::terminal); });
    }
    control_.reset();
}

tl::expected<SsdpTasks, StartError> start(asio::io_context& io, const std::string& server_name,
                                          std::vector<InterfaceAddr> interfaces, std::uint16_t http_port,
                                          StartOptions options) {
    // Tested before any socket is opened. It also upholds the non-empty list that
    // interface_for_sender needs for its fallback.
    if (interfaces.empty()) return tl::unexpected(StartError{StartError::Kind::NoInterface, std::string(kNoInterfaceText)});
    auto socket = open_listen_socket(io, interfaces);
    if (!socket) return tl::unexpected(std::move(socket.error()));

    // The list is moved only now, after the socket setup has read it.
    auto shared = std::make_shared<const SsdpShared>(SsdpShared{device_uuid(server_name), std::move(interfaces), http_port});
    auto control = std::make_shared<SsdpTasks::Control>(io);
    // Spawning follows the last error return, so a failed start leaves no task behind. The socket
    // moves into the listen coroutine and closes when that coroutine's frame is destroyed.
    spawn_on(control->listen, listen(std::move(*socket), shared));
    spawn_on(control->announce, announce(shared, options.announce_interval));
    return SsdpTasks(std::move(control));
}

}  // namespace larkspin::dlna::ssdp
