#include "app/startup/run.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "app/db/backup_prompt.hpp"
#include "app/db/preflight.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "core/log/log.hpp"
#include "app/logging/logging.hpp"
#include "app/startup/big_stack_thread.hpp"
#include "app/startup/fatal.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/startup/setup.hpp"
#include "app/startup/shutdown_signals.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/framework/windows.hpp"
#include "platform/runtime/runtime.hpp"
#include "app/paths.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kTarget = "larkspin::startup";
constexpr std::string_view kSafeModeFlag = "--safe-mode";

// Exit status of a start-up step that cannot go on, as for an uncaught fault.
constexpr int kFaultStatus = 101;

std::shared_ptr<framework::AppContext> build_context_on_big_stack() {
    std::shared_ptr<framework::AppContext> context;
    std::string failure;
    const bool ran = run_on_thread_with_stack("larkspin-gen-context", kContextStackBytes, [&] {
        auto built = context::build_app_context(assets::interface_assets());
        if (built) context = std::move(*built);
        else failure = built.error();
    });
    if (!ran) {
        std::fprintf(stderr, "larkspin: unable to create thread with 8MiB stack\n");
        std::exit(kFaultStatus);
    }
    if (!context) {
        std::fprintf(stderr, "larkspin: building the generated context failed: %s\n", failure.c_str());
        std::exit(kFaultStatus);
    }
    return context;
}

// Checks the databases before anything opens them; a refusal or a declined
// migration ends the process here.
void run_preflight(std::string_view identifier) {
    auto root = paths::startup_data_root(identifier);
    if (!root) {
        log::warn("larkspin::startup::preflight", "startup pre-flight: no app-data dir, skipping",
                  {{"err", root.error().to_string()}});
        return;
    }
    auto verdict = schema_guard::preflight(AppPaths::create(*root), backup_prompt::ask_at_launch);
    if (verdict) return;
    if (verdict.error().as<AppError::PreMigrationBackupDeclined>()) fatal::quit_before_migration();
    fatal::report_and_exit(verdict.error());
}

std::size_t runtime_workers() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

std::string_view skin_recovery_name(SkinRecoveryReason reason) {
    return reason == SkinRecoveryReason::Manual ? "Manual" : "None";
}

bool has_flag(std::span<const std::string> args, std::string_view flag) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == flag; });
}

std::vector<std::string> start_page_parameters(SkinRecoveryReason reason, bool software_renderer) {
    std::vector<std::string> params;
    if (reason != SkinRecoveryReason::None) params.emplace_back("safe-mode=1");
    if (software_renderer) params.emplace_back("renderer=software");
    return params;
}

int run(std::vector<std::string> args) {
    // Before any thread exists, so every thread inherits the blocked signals.
    ShutdownSignals signals;

    auto context = build_context_on_big_stack();

    logging_init();

    run_preflight(context->config.identifier);

    // Safe mode: the interface starts with its skin reset when asked for.
    const auto reason = has_flag(args, kSafeModeFlag) ? SkinRecoveryReason::Manual : SkinRecoveryReason::None;
    if (auto root = paths::startup_data_root(context->config.identifier); !root) {
        log::warn("larkspin", "skin recovery unavailable", {{"err", root.error().to_string()}});
    }
    if (reason != SkinRecoveryReason::None) {
        log::warn("larkspin", "Studio skin recovery selected", {{"reason", skin_recovery_name(reason)}});
    }
    const auto params = start_page_parameters(reason, false);
    if (!params.empty()) context::set_main_page_flags(*context, params);

    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    app->state = std::make_shared<framework::ManagedState>();
    app->main_loop = std::make_shared<framework::MainLoop>();
    app->runtime = std::make_shared<runtime::Runtime>(runtime_workers(), runtime_workers());
    app->windows = std::make_shared<framework::Windows>();
    app->context = context;

    app->state->manage(std::make_shared<QuitGate>());

    auto table = std::make_shared<const dispatch::CommandTable>(dispatch::build_command_table());

    // The setup step is the loop's first job, so calls that arrive early wait for it.
    int setup_status = 0;
    app->main_loop->post([&] {
        if (auto done = setup(app); !done) {
            log::error(std::string(kTarget), "setup failed", {{"err", done.error().to_string()}});
            std::fprintf(stderr, "larkspin: start-up failed: %s\n", done.error().to_string().c_str());
            setup_status = 1;
            app->main_loop->stop(1);
        }
    });

    for (const auto& window : context->config.windows) app->windows->create(window);

    auto bridge = bridge::BridgeServer::start(app, dispatch::make_invoke_handler(table),
                                              bridge::BridgeOptions{.info_file = bridge::default_info_file()});
    if (!bridge) {
        log::error(std::string(kTarget), "the interface bridge could not start", {{"err", bridge.error()}});
        std::fprintf(stderr, "larkspin: the interface bridge could not start: %s\n", bridge.error().c_str());
        app->runtime->shutdown();
        logging_shutdown();
        return 1;
    }
    // The address carries the access token: it is printed for the user, never logged.
    std::cout << "Larkspin is running. Interface: " << (*bridge)->interface_url() << std::endl;
    log::info(std::string(kTarget), "interface bridge listening", {{"origin", (*bridge)->origin()}});

    signals.watch([loop = app->main_loop](int signal_number) {
        log::info("larkspin::startup", "exit requested", {{"signal", signal_number}});
        loop->stop(0);
    });

    const int status = app->main_loop->run();

    // Orderly exit: no new calls, then the runtime's work, then the log.
    (*bridge)->stop();
    app->runtime->shutdown();
    log::info(std::string(kTarget), "stopped", {{"status", status}});
    logging_shutdown();
    return setup_status != 0 ? setup_status : status;
}

}  // namespace larkspin::startup
