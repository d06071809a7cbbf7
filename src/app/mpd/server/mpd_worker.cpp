#include "app/mpd/server/mpd_worker.hpp"

#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/dlna/ssdp/lan_addresses.hpp"
#include "app/mpd/commands/execute.hpp"
#include "app/mpd/connection/handle.hpp"
#include "app/mpd/connection/idle_race.hpp"
#include "app/mpd/mpd_context.hpp"
#include "app/mpd/server/connection_slots.hpp"
#include "app/mpd/server/connection_threads.hpp"
#include "app/mpd/server/listener.hpp"
#include "app/mpd/server/player_relays.hpp"
#include "app/state/worker_thread.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/context_threads.hpp"

namespace larkspin::mpd {

namespace {

namespace asio = boost::asio;

constexpr std::string_view kWorkerLogTarget = "larkspin::mpd";
constexpr std::size_t kRuntimeThreads = 2;
// A stop waits this long at most for the old listener to give its port back, so
// that a restart binds the same port again.
constexpr auto kListenerCloseWait = std::chrono::seconds(2);
// Long enough that a client connecting once per command (a script of mpc calls)
// keeps being served on threads that have run before.
constexpr auto kClientThreadIdleWait = std::chrono::milliseconds(30'000);

}  // namespace

namespace {

connection::ConnectionHooks hooks_for(const std::shared_ptr<const MpdContext>& context) {
    connection::ConnectionHooks hooks;
    hooks.execute = [context](const protocol::MpdCommand& command, bool& authorised, connection::AnswerWriter& out) {
        return commands::execute(command, *context, authorised, out);
    };
    hooks.idle = [context](const protocol::Idle& idle, connection::LineReader& reader,
                           connection::ByteStream& stream) {
        return connection::idle_race(idle, reader, stream, *context->changes);
    };
    return hooks;
}

// Runs on a runtime thread for each accepted client; the connection itself gets
// a thread of its own ("mpd-conn"): it blocks on its socket, the database and the
// player for its whole life, so an idle client costs one sleeping thread. A
// client past the cap is refused at once, so the threads and the memory the
// clients hold stay bounded. The connection ends on the server's stop token, not
// the threads' own.
void hand_off_client(const std::shared_ptr<const MpdContext>& context,
                     const std::shared_ptr<ConnectionThreads>& connections,
                     const std::shared_ptr<ConnectionSlots>& slots, int socket_fd, std::string peer) {
    auto slot = slots->try_take();
    if (!slot) {
        if (slots->refusal_is_news()) {
            log::warn(kWorkerLogTarget, "too many MPD clients; refusing new ones until one leaves",
                      {{"peer", peer}, {"max_connections", slots->limit()}});
        }
        refuse_client(socket_fd);
        return;
    }
    // The slot goes back when the thread lets go of the finished client.
    auto held = std::make_shared<ConnectionSlots::Slot>(std::move(*slot));
    auto client = [context, socket_fd, peer, held] {
        const auto hooks = hooks_for(context);
        connection::handle(socket_fd, peer, context->stop, !context->config.password.empty(),
                           std::chrono::seconds(context->config.connection_timeout), hooks);
    };
    if (!connections->run(std::move(client))) {
        log::warn(kWorkerLogTarget, "no thread for an MPD client; closing it", {{"peer", peer}});
        ::close(socket_fd);
    }
}

}  // namespace

// The worker's state. Its members are used on the "mpd-worker" thread alone,
// one command at a time (the lock covers the end of the program, which may
// run from another thread); the status cell is shared with the accept loop.
class MpdWorkerState {
public:
    MpdWorkerState() = default;
    ~MpdWorkerState() { shut_down(); }
    MpdWorkerState(const MpdWorkerState&) = delete;
    MpdWorkerState& operator=(const MpdWorkerState&) = delete;

    // The worker's first job: its runtime's threads run from then on, whether
    // or not a server is ever started.
    void start_runtime() {
        std::lock_guard lock(mutex_);
        if (!closed_) (void)runtime_started();
    }

    void start_server(framework::AppHandle app, const MpdConfig& config) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        if (stop_) stop_locked();
        auto stop = std::make_shared<std::stop_source>();
        auto changes = std::make_shared<idle::ChangeChannel>();
        auto context = std::make_shared<const MpdContext>(MpdContext{app, config, changes, stop->get_token()});
        AcceptTarget target{status_, stop->get_token(),
                            [context, connections = connections_,
                             slots = ConnectionSlots::create(config.max_connections)](int fd, std::string peer) {
                                hand_off_client(context, connections, slots, fd, std::move(peer));
                            }};
        asio::io_context* io = runtime_started();
        if (!io) return;
        auto opened = open_listener(*io, config.port, std::move(target));
        if (!opened) {
            log::warn(kWorkerLogTarget, "MPD bind failed", {{"port", config.port}, {"err", opened.error().message}});
            status_->reset(MpdStatus{config.enabled, false, std::nullopt, std::nullopt,
                                        "bind :" + std::to_string(config.port) + ": " + opened.error().message});
            return;
        }
        const std::string host = dlna::primary_address().value_or("127.0.0.1");
        if (app.events) listeners_ = listen_player_events(*app.events, changes);
        stop_ = std::move(stop);
        listener_closed_ = opened->closed;
        status_->reset(MpdStatus{config.enabled, true, host + ":" + std::to_string(opened->port), opened->port,
                                    std::nullopt});
        log::info(kWorkerLogTarget, "MPD server listening", {{"host", host}, {"port", opened->port}});
    }

    // `enabled` keeps the value of the last start: it describes that start, not the settings.
    void stop_server() {
        std::lock_guard lock(mutex_);
        stop_locked();
    }

    MpdStatus status() const { return status_->copy(); }

    // Stops, waits for every client to end and refuses later starts.
    void shut_down() {
        std::lock_guard lock(mutex_);
        stop_locked();
        closed_ = true;
        connections_->stop_and_join();
    }

private:
    // None, the server gone until the program starts again (every later status
    // the default one, starts and stops changing nothing), when a thread of the
    // runtime cannot start.
    asio::io_context* runtime_started() {
        auto started = runtime_.started();
        if (started) return *started;
        log::error(kWorkerLogTarget, "initialising the MPD runtime failed", {{"err", started.error()}});
        status_->reset(MpdStatus{});
        closed_ = true;
        return nullptr;
    }

    void stop_locked() {
        if (stop_) {
            stop_->request_stop();
            stop_.reset();
        }
        listeners_.clear();
        if (listener_closed_.valid()) {
            listener_closed_.wait_for(kListenerCloseWait);
            listener_closed_ = {};
        }
        status_->mark_stopped();
    }

    std::mutex mutex_;
    // The listener and its timers; its threads start as the worker starts.
    runtime::ContextThreads runtime_{"mpd-rt", kRuntimeThreads};
    std::shared_ptr<StatusCell> status_ = std::make_shared<StatusCell>();
    std::shared_ptr<ConnectionThreads> connections_ = std::make_shared<ConnectionThreads>(kClientThreadIdleWait);
    std::shared_ptr<std::stop_source> stop_;
    std::vector<framework::Subscription> listeners_;
    std::shared_future<void> listener_closed_;
    bool closed_ = false;
};

std::shared_ptr<MpdHandle> MpdHandle::start_worker(PostToWorker post) {
    std::shared_ptr<MpdWorkerState> server;
    try {
        server = std::make_shared<MpdWorkerState>();
    } catch (const std::exception& e) {
        log::error(kWorkerLogTarget, "initialising the MPD runtime failed", {{"err", e.what()}});
    }
    auto handle = std::shared_ptr<MpdHandle>(new MpdHandle(std::move(post), server));
    if (server) handle->post([server] { server->start_runtime(); });
    return handle;
}

MpdHandle::MpdHandle(PostToWorker post, std::shared_ptr<MpdWorkerState> server)
    : post_(std::move(post)), server_(std::move(server)) {}

MpdHandle::~MpdHandle() = default;

bool MpdHandle::post(std::function<void()> job) { return server_ && post_ && post_(std::move(job)); }

void MpdHandle::start(framework::AppHandle app, MpdConfig config) {
    post([server = server_, app = std::move(app), config = std::move(config)] { server->start_server(app, config); });
}

void MpdHandle::stop() {
    post([server = server_] { server->stop_server(); });
}

MpdStatus MpdHandle::status() {
    if (!server_) return MpdStatus{};
    return state::ask_worker<MpdStatus>(post_, [server = server_] { return server->status(); })
        .value_or(MpdStatus{});
}

void MpdHandle::shut_down() {
    if (!server_) return;
    const auto done = state::ask_worker<bool>(post_, [server = server_] {
        server->shut_down();
        return true;
    });
    if (!done) server_->shut_down();
}

}  // namespace larkspin::mpd
