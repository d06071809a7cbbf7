#pragma once
// The loopback bridge: serves the interface, carries command calls from pages
// (POST /ipc/<command>) and events to them (WebSocket /events), on 127.0.0.1 only,
// every request guarded by a random per-run token. The client behind `larkspin
// call` lives in platform/bridge_client; its names are the bridge's too (below).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/bridge_client/bridge_client.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/command_call.hpp"

namespace larkspin::bridge {

struct BridgeOptions {
    std::string host = "127.0.0.1";  // a loopback address; anything else is refused
    std::uint16_t port = 0;          // 0: chosen by the system
    // Where the address, port, token and pid are published for `larkspin call`
    // (mode 0600, folder 0700). Empty: nothing is published.
    std::filesystem::path info_file;
};

// Owned by start-up code; its sessions run on app->runtime's io_context and its
// calls on app->main_loop. Thread-safe: stop() may be called from any thread.
class BridgeServer {
public:
    // Listens, publishes the info file and attaches the interface to app->windows.
    // Needs app->events, app->main_loop and app->runtime; app->context is optional
    // (the compiled-in defaults are used without it).
    static tl::expected<std::unique_ptr<BridgeServer>, std::string> start(std::shared_ptr<framework::AppHandle> app,
                                                                         framework::InvokeHandler invoke,
                                                                         BridgeOptions options);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // The address a browser opens: it carries the token once, trades it for a
    // cookie and lands on /index.html. A credential: print it, never log it.
    std::string interface_url() const;
    // "http://127.0.0.1:<port>", without credentials.
    std::string origin() const;
    std::uint16_t port() const;

    // Closes the listener, lets the calls under way answer for a quarter of a
    // second at most, closes every session, removes the info file and waits
    // (briefly) for the sessions to end. Idempotent; the destructor runs it, and
    // so does a restart of the program, before its exec.
    void stop();

private:
    struct Impl;
    explicit BridgeServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// `larkspin call`'s side of the bridge, under the bridge's names.
using bridge_client::default_info_file;
using bridge_client::kCallAnswered;
using bridge_client::kCallFailed;
using bridge_client::kCallMisused;
using bridge_client::kCallNotRunning;
using bridge_client::run_call_client;

}  // namespace larkspin::bridge
