#pragma once
// The loopback bridge: serves the interface, carries command calls from pages
// (POST /ipc/<command>) and events to them (WebSocket /events), on 127.0.0.1 only,
// every request guarded by a random per-run token. Also the client behind
// `larkspin call`.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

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
    // (briefly) for the sessions to end. Idempotent; the destructor runs it.
    void stop();

private:
    struct Impl;
    explicit BridgeServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// $XDG_RUNTIME_DIR/larkspin/bridge.json, else $XDG_STATE_HOME/app.larkspin/bridge.json
// (~/.local/state/app.larkspin/bridge.json).
std::filesystem::path default_info_file();

// The exit statuses of `larkspin call`, each its own so a script can tell them
// apart.
inline constexpr int kCallAnswered = 0;    // the answer is on standard output
inline constexpr int kCallFailed = 1;      // the command failed; its error value is on standard output
inline constexpr int kCallMisused = 2;     // the call itself is wrong: its usage, or arguments that are not JSON
inline constexpr int kCallNotRunning = 3;  // no player is running, or it cannot be reached

// `larkspin call <command> [json-args]`: prints the answer JSON (or the error
// value) on stdout and returns one of the statuses above (with a message on
// stderr for the last two).
int run_call_client(std::string_view command, std::optional<std::string_view> args_json,
                    const std::filesystem::path& info_file);

}  // namespace larkspin::bridge
