#include "app/startup/run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <atomic>
#include <future>
#include <thread>

#include "app/db/backup_prompt.hpp"
#include "app/db/preflight.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "core/logging/log.hpp"
#include "app/logging/logging.hpp"
#include "app/startup/generated_context.hpp"
#include "app/startup/fatal.hpp"
#include "app/startup/open_file_limit.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/state/ready.hpp"
#include "app/startup/run_events.hpp"
#include "app/startup/setup.hpp"
#include "app/startup/shutdown_signals.hpp"
#include "platform/framework/app_restart.hpp"
#include "core/artwork/image_library.hpp"
#include "core/base/heap_release_after_work.hpp"
#include "core/base/program_stop.hpp"
#include "core/base/thread_name.hpp"
#include "platform/power/worker.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/context/app_context.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/framework/windows.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/child_reaper.hpp"
#include "platform/single_instance/launch_line.hpp"
#include "platform/single_instance/single_instance.hpp"
#include "platform/web_windows/web_surface.hpp"
#include "app/base/paths.hpp"

namespace larkspin::startup {

namespace {

constexpr std::string_view kRunLogTarget = "larkspin::startup";
// The safe-mode records go under the application's top-level target.
constexpr std::string_view kSkinRecoveryLogTarget = "larkspin_lib";
// How soon after calls the free heap goes back: often enough that a burst's
// memory does not linger, rarely enough that an interface polling the player
// pays a release (a few milliseconds on its own thread) only every few seconds.
constexpr std::chrono::milliseconds kHeapReleaseDelay{3000};

// Checks the databases before anything opens them; a refusal or a declined
// migration ends the process here.
void run_preflight(std::string_view identifier) {
    auto root = paths::startup_data_root(identifier);
    if (!root) {
        log::warn("larkspin_lib::startup::preflight", "startup pre-flight: no app-data dir, skipping",
                  {{"err", root.error().to_string()}});
        return;
    }
    // A "no" that nobody gave must not look like a user's choice to stop.
    bool nobody_asked = false;
    auto ask = [&nobody_asked](SchemaScope scope, const pre_migration_backup::BackupFailure& failure) {
        if (backup_prompt::can_ask_at_launch()) return backup_prompt::ask_at_launch(scope, failure);
        nobody_asked = true;
        return backup_prompt::answer_without_asking(scope, failure);
    };
    auto verdict = schema_guard::preflight(AppPaths::create(*root), ask);
    if (verdict) return;
    if (verdict.error().as<AppError::PreMigrationBackupDeclined>()) {
        if (nobody_asked) fatal::quit_unasked_before_migration();
        fatal::quit_before_migration();
    }
    fatal::report_and_exit(verdict.error());
}

// Records the display session and decides the renderer before logging or any
// other thread exists. Without a data root there is no decision this launch.
bool decide_display_and_renderer(std::string_view identifier) {
    auto root = paths::startup_data_root(identifier);
    if (!root) {
        std::fprintf(stderr, "larkspin: no app-data dir (%s); the renderer fallback is inactive\n",
                     root.error().to_string().c_str());
        return false;
    }
    auto& display = display_backend::process_state();
    display.init(*root, display_backend::detect_session());
    auto inputs = render_mode::process_inputs();
    inputs.has_display = display.has_display();
    const auto& decision = render_mode::process_state().decide(*root, inputs);
    if (decision.mode != render_mode::RenderMode::Software) return false;
    render_mode::prepare_software_webview();
    return true;
}

// The hand-over reaches the running instance on its listener thread; it is
// handled on the main loop, and the second launch is told once it has been (or
// after the wait the second launch itself gives up at).
void handle_on_main_loop(const std::shared_ptr<framework::AppHandle>& app, single_instance::HandOver hand_over,
                         const std::atomic<bool>& exiting) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    app->main_loop->post([app, hand_over = std::move(hand_over), done] {
        on_second_instance(*app, hand_over.args, hand_over.cwd);
        done->set_value();
    });
    // A loop that has stopped never runs the job: the exit does not wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!exiting.load() && std::chrono::steady_clock::now() < deadline &&
           finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    }
}

// Takes the instance lock in the data folder, or hands this launch to the
// instance that holds it. A launch that finds the instance but cannot reach it
// says so and ends: it must not open the databases that instance has open.
single_instance::Outcome instance_check(std::string_view identifier, const single_instance::HandOver& own_launch) {
    auto root = paths::startup_data_root(identifier);
    if (!root) {
        log::warn(std::string(kRunLogTarget), "single instance unavailable; running without it",
                  {{"err", root.error().to_string()}});
        return {};
    }
    auto instance = single_instance::acquire_or_hand_over(*root, own_launch);
    if (!instance.another_instance) return instance;
    if (*instance.another_instance == single_instance::HandOverResult::Handled) {
        log::info(std::string(kRunLogTarget), "another instance is running; arguments handed over");
    } else {
        log::error(std::string(kRunLogTarget), "another instance holds the data folder but cannot be reached; not starting",
                   {{"path", root->string()}});
        std::fprintf(stderr, "%s\n", single_instance::unreachable_text(*root).c_str());
    }
    return instance;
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

int run(std::string program, std::vector<std::string> args) {
    // Before any thread exists, so every thread inherits the blocked signals.
    ShutdownSignals signals;
    raise_open_file_limit();

    auto context = build_generated_context([] { return context::build_app_context(assets::interface_assets()); });

    const bool software_renderer = decide_display_and_renderer(context->config.identifier);

    logging_init();
    log_open_file_limit();
    render_mode::process_state().log_decision();
    ready::touch_launch_instant();

    run_preflight(context->config.identifier);

    // Safe mode: the interface starts with its skin reset when asked for.
    const auto reason = has_flag(args, single_instance::launch_line::kSafeModeFlag) ? SkinRecoveryReason::Manual
                                                                                   : SkinRecoveryReason::None;
    if (auto root = paths::startup_data_root(context->config.identifier); !root) {
        log::warn(kSkinRecoveryLogTarget, "skin recovery unavailable", {{"err", root.error().to_string()}});
    }
    if (reason != SkinRecoveryReason::None) {
        log::warn(kSkinRecoveryLogTarget, "Studio skin recovery selected", {{"reason", skin_recovery_name(reason)}});
    }
    const auto params = start_page_parameters(reason, software_renderer);
    if (!params.empty()) context::set_main_page_flags(*context, params);

    // One instance per user: a later launch hands its arguments over and ends.
    std::vector<std::string> launch_args{std::move(program)};
    launch_args.insert(launch_args.end(), args.begin(), args.end());
    framework::restart::remember_launch(launch_args);
    const auto own_launch = single_instance::this_launch(std::move(launch_args));
    // The lock lives with the data it guards, so every launch on this data
    // folder finds it, whatever session it was started from.
    auto instance = instance_check(context->config.identifier, own_launch);
    if (instance.another_instance) {
        logging_shutdown();
        return *instance.another_instance == single_instance::HandOverResult::Handled
                   ? 0
                   : single_instance::kUnreachableStatus;
    }

    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    app->state = std::make_shared<framework::ManagedState>();
    app->main_loop = std::make_shared<framework::MainLoop>();
    app->runtime = std::make_shared<runtime::Runtime>(runtime_workers(), runtime_workers());
    app->windows = std::make_shared<framework::Windows>();
    app->context = context;

    app->state->manage(std::make_shared<QuitGate>());

    auto table = std::make_shared<const dispatch::CommandTable>(commands::build_command_table());

    // The setup step is the loop's first job, so calls that arrive early wait for it.
    int setup_status = 0;
    app->main_loop->post([&] {
        if (auto done = setup(app, own_launch); !done) {
            auto root = paths::startup_data_root(app->context->config.identifier);
            const std::string text =
                fatal::failure_text(done.error(), root ? std::optional<std::filesystem::path>(*root) : std::nullopt);
            log::error(std::string(kRunLogTarget), "setup failed", {{"err", text}});
            if (!fatal::is_schema_refusal(done.error()))
                std::fprintf(stderr, "%s%s\n", fatal::kSetupFailedPrefix.data(), text.c_str());
            setup_status = 1;
            render_mode::process_state().disarm();
            app->main_loop->stop(1);
        }
    });

    // On a desktop every window record is a real window too; headless, records alone.
    if (auto surface = web_windows::open_web_surface({context, !software_renderer}))
        app->windows->use_surface(std::move(surface));
    for (const auto& window : context->config.windows) app->windows->create(window);

    // What a run of calls left free goes back to the system soon after the
    // calls stop, even where none of them was large enough to trim by itself.
    auto heap_release = std::make_shared<base::HeapReleaseAfterWork>(kHeapReleaseDelay);
    auto bridge = bridge::BridgeServer::start(
        app, dispatch::make_invoke_handler(table, [heap_release] { heap_release->note_work(); }),
        bridge::BridgeOptions{.info_file = bridge::default_info_file()});
    // The bridge carries every call of the interface: without it the
    // application cannot be built, which ends the process as a fault does.
    if (!bridge) {
        log::error(std::string(kRunLogTarget), "the interface bridge could not start", {{"err", bridge.error()}});
        std::fprintf(stderr, "larkspin: building the desktop application failed: the interface bridge could not start: %s\n",
                     bridge.error().c_str());
        app->runtime->shutdown();
        logging_shutdown();
        return kFaultStatus;
    }
    // The address carries the access token: it is printed for the user, never
    // logged. It says a player is there, so it waits for the setup step (the
    // loop's first job): a start that fails there prints no address.
    app->main_loop->post([&setup_status, url = (*bridge)->interface_url()] {
        if (setup_status == 0) std::cout << "Larkspin is running. Interface: " << url << std::endl;
    });
    log::info(std::string(kRunLogTarget), "interface bridge listening", {{"origin", (*bridge)->origin()}});

    signals.watch([loop = app->main_loop](int signal_number) {
        // At once, not when the loop has ended: the long tasks stop meanwhile.
        // Before the log line, whose copy on standard error is written here and
        // can wait on a busy disk: that wait once held a scan's stop for a
        // third of a second.
        base::request_program_stop();
        log::info("larkspin::startup", "exit requested", {{"signal", signal_number}});
        loop->stop(0);
    });
    std::atomic<bool> exiting{false};
    if (instance.guard) {
        instance.guard->listen([app, &exiting](single_instance::HandOver hand_over) {
            handle_on_main_loop(app, std::move(hand_over), exiting);
        });
    }

    const int status = app->main_loop->run();
    exiting.store(true);
    // However the loop ended (a signal, the tray's quit, the last window closed).
    base::request_program_stop();

    // Orderly exit: no new calls (those under way, which the stop cuts short,
    // answer first), the resume point and the audio, the runtime's work, then
    // every managed object (the last registered first, each stopping
    // and joining its threads, or letting go one that waits on another program),
    // the openers' reaper, the keep-awake worker, the image library's workers
    // and the signal watcher; the log goes last.
    (*bridge)->stop();
    heap_release->stop();
    if (setup_status == 0) on_run_event(*app, RunEvent::Exit);
    instance.guard.reset();
    app->runtime->shutdown();
    app->state->release_all();
    shell::ChildReaper::process().stop();
    power::stop_worker();
    artwork::shut_down_image_library();
    signals.stop();
    // Left now: this thread and the log writer, which logging_shutdown ends.
    log::info(std::string(kRunLogTarget), "stopped", {{"status", status}, {"threads", static_cast<std::uint64_t>(base::running_thread_count())}});
    logging_shutdown();
    return setup_status != 0 ? setup_status : status;
}

}  // namespace larkspin::startup
