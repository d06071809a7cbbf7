/*
 * Puts together the parts a bridge needs in order to run and takes them down again in a fixed
 * order. The constructor builds the context and application handle, starts the main loop on its
 * own thread and then starts the server on top; a context or server that cannot be made ends in an
 * exception. Tests reach the running parts through the accessors, and the files live in a
 * temporary folder.
 */
#pragma once
// A running application shell for bridge tests: runtime, main loop thread, event
// bus, windows and context, plus a BridgeServer with the test's command handler.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/assets/asset_table.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/bridge/info_file.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/event_bus.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/framework/managed_state.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class BridgeHarness {
public:
    // The handler is moved into the server; with publish_info false no info file path is set.
    explicit BridgeHarness(framework::InvokeHandler invoke, bool publish_info = true) {
        auto ctx = context::build_app_context(assets::interface_assets(),
                                              {dir_.path() / "share/app.larkspin", dir_.path() / "state/app.larkspin"});
        if (!ctx) throw std::runtime_error(ctx.error());
        app_ = std::make_shared<framework::AppHandle>();
        app_->events = framework::EventBus::create();
        app_->state = std::make_shared<framework::ManagedState>();
        app_->main_loop = std::make_shared<framework::MainLoop>();
        app_->runtime = std::make_shared<runtime::Runtime>(2, 1);
        app_->windows = std::make_shared<framework::Windows>();
        app_->context = *ctx;
        // The thread holds its own shared pointer to the loop, so the loop exists for as long as
        // run() does.
        loop_thread_ = std::thread([loop = app_->main_loop] { loop->run(); });

        bridge::BridgeOptions options;
        if (publish_info) options.info_file = info_file();
        auto server = bridge::BridgeServer::start(app_, std::move(invoke), options);
        if (!server) throw std::runtime_error(server.error());
        server_ = std::move(*server);
    }

    ~BridgeHarness() {
        // The server goes first, while the loop and the runtime it was started with are still
        // running. The loop must be told to stop before the join, which would otherwise wait for
        // ever.
        server_.reset();
        app_->main_loop->stop();
        loop_thread_.join();
        app_->runtime->shutdown();
    }

    BridgeHarness(const BridgeHarness&) = delete;
    BridgeHarness& operator=(const BridgeHarness&) = delete;

    framework::AppHandle& app() { return *app_; }
    const std::shared_ptr<framework::AppHandle>& app_ptr() { return app_; }
    bridge::BridgeServer& server() { return *server_; }
    std::uint16_t port() const { return server_->port(); }
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path info_file() const { return dir_.path() / "run" / "larkspin" / "bridge.json"; }

    // The token, taken from the address the program prints.
    std::string token() const {
        const auto url = server_->interface_url();
        // The 6 is the length of "token=". Everything after it is taken, so the token has to be
        // the last part of the address: "/?token=abc" gives "abc".
        return url.substr(url.find("token=") + 6);
    }

private:
    // Declared first and so destroyed last: the folder outlasts the members that may still use
    // files in it.
    TempDir dir_;
    std::shared_ptr<framework::AppHandle> app_;
    std::thread loop_thread_;
    std::unique_ptr<bridge::BridgeServer> server_;
};

}  // namespace larkspin::test
