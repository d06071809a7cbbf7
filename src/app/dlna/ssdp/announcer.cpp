#include "app/dlna/ssdp/announcer.hpp"

#include <netinet/in.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

#include "app/dlna/ssdp/announce.hpp"
#include "app/dlna/ssdp/interface_addr.hpp"
#include "app/dlna/ssdp/listen.hpp"
#include "app/dlna/ssdp/messages.hpp"
#include "core/base/end_mark.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/close_on_exec.hpp"

namespace larkspin::dlna::ssdp {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr std::string_view kSsdpLogTarget = "larkspin_lib::dlna::ssdp";

// A stop waits this long at most for the tasks to end; they end at once unless
// the runtime is not running.
constexpr auto kTaskEndWait = std::chrono::seconds(2);

// One task: its strand (so the abort reaches the coroutine on its own executor),
// the signal its co_spawn is bound to, and whether it has ended (its frame, and
// with it its socket, is gone by then).
struct TaskSlot {
    explicit TaskSlot(asio::io_context& io) : strand(asio::make_strand(io)) {}

    asio::strand<asio::io_context::executor_type> strand;
    asio::cancellation_signal signal;  // on `strand` only
    base::EndMark ended;
};

template <class Task>
void spawn_on(const std::shared_ptr<TaskSlot>& slot, Task task) {
    // The task runs until aborted; its end, cancelled or not, is only marked. The
    // completion holds the slot, whose signal the task stays attached to until then.
    asio::co_spawn(
        slot->strand, std::move(task),
        asio::bind_cancellation_slot(slot->signal.slot(), [slot](std::exception_ptr) { slot->ended.mark(); }));
}

// The listen and announce tasks. Destroying it aborts both and waits (boundedly)
// for them to end, so that once a stop has returned the discovery port is closed
// and nothing more is sent. Must not be destroyed on the runtime's own threads.
class DiscoveryTasks final : public Announcer {
public:
    explicit DiscoveryTasks(asio::io_context& io)
        : listen_(std::make_shared<TaskSlot>(io)), announce_(std::make_shared<TaskSlot>(io)) {}

    ~DiscoveryTasks() override {
        for (const std::shared_ptr<TaskSlot>& slot : {listen_, announce_}) {
            asio::post(slot->strand, [slot] { slot->signal.emit(asio::cancellation_type::terminal); });
        }
        for (const std::shared_ptr<TaskSlot>& slot : {listen_, announce_}) {
            if (!slot->ended.wait_for(kTaskEndWait)) log::warn(kSsdpLogTarget, "SSDP task did not end in time");
        }
    }

    void spawn(udp::socket socket, const std::shared_ptr<const SsdpShared>& shared,
               std::chrono::milliseconds announce_interval) {
        spawn_on(listen_, listen(std::move(socket), shared));
        spawn_on(announce_, announce(shared, announce_interval));
    }

private:
    std::shared_ptr<TaskSlot> listen_;
    std::shared_ptr<TaskSlot> announce_;
};

tl::expected<udp::socket, std::string> open_listen_socket(asio::io_context& io,
                                                          const std::vector<InterfaceAddr>& interfaces) {
    udp::socket socket(io);
    auto ec = runtime::open_close_on_exec(socket, udp::v4());
    if (!ec) socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) socket.non_blocking(true, ec);
    if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), kPort), ec);
    if (ec) return tl::unexpected(ec.message());

    const auto group = asio::ip::make_address_v4(kGroupAddress);
    bool joined = false;
    boost::system::error_code last_join_error;
    for (const InterfaceAddr& interface : interfaces) {
        boost::system::error_code join_error;
        socket.set_option(asio::ip::multicast::join_group(group, asio::ip::address_v4(ntohl(interface.ip))),
                          join_error);
        if (!join_error) {
            joined = true;
            continue;
        }
        last_join_error = join_error;
        log::debug(kSsdpLogTarget, "SSDP join failed on interface",
                   {{"ip", dotted_quad(interface.ip)}, {"err", join_error.message()}});
    }
    if (!joined) return tl::unexpected(last_join_error.message());

    socket.set_option(asio::ip::multicast::enable_loopback(false), ec);
    if (!ec) socket.set_option(asio::ip::multicast::hops(kMulticastTtl), ec);
    if (ec) return tl::unexpected(ec.message());
    return socket;
}

}  // namespace

tl::expected<std::unique_ptr<Announcer>, std::string> start(asio::io_context& io, AnnouncerConfig config) {
    if (config.interfaces.empty()) return tl::unexpected(std::string(kNoInterfaceError));
    auto socket = open_listen_socket(io, config.interfaces);
    if (!socket) return tl::unexpected(std::move(socket.error()));

    auto shared = std::make_shared<const SsdpShared>(
        SsdpShared{std::move(config.device_uuid), std::move(config.interfaces), config.http_port});
    auto tasks = std::make_unique<DiscoveryTasks>(io);
    tasks->spawn(std::move(*socket), shared, config.announce_interval);
    return tasks;
}

}  // namespace larkspin::dlna::ssdp
