#include "platform/framework/app_restart.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/logging/log.hpp"

namespace larkspin::framework::restart {

namespace {

constexpr std::string_view kRestartLogTarget = "larkspin::framework::restart";
constexpr const char* kSelfExe = "/proc/self/exe";
constexpr int kExecFailedStatus = 70;

std::mutex g_restart_mutex;
std::vector<std::string> g_launch;
std::function<void(const std::vector<std::string>&)>* g_hook = nullptr;
std::vector<const std::function<void()>*> g_steps;  // in the order of registration

}  // namespace

void remember_launch(std::vector<std::string> argv) {
    std::lock_guard lock(g_restart_mutex);
    g_launch = std::move(argv);
}

void restart_process() {
    // Held into the exec: no step's owner goes away under it, and a second
    // restart waits for this one, which ends both.
    std::lock_guard lock(g_restart_mutex);
    std::vector<std::string> args = g_launch;
    if (g_hook != nullptr) {
        (*g_hook)(args);
        return;
    }
    if (args.empty()) args.emplace_back("larkspin");
    log::info(kRestartLogTarget, "restarting the program", {{"program", args.front()}});
    for (auto step = g_steps.rbegin(); step != g_steps.rend(); ++step) (**step)();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Sockets, locks and files of this run close with the exec, so the new run
    // binds, locks and opens them afresh. The other threads still run until the
    // exec: what they open meanwhile must be close-on-exec from its creation.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(kSelfExe, argv.data());
    log::error(kRestartLogTarget, "the program could not restart itself", {{"err", std::strerror(errno)}});
    ::_exit(kExecFailedStatus);
}

BeforeRestart::BeforeRestart(std::function<void()> step) : step_(std::move(step)) {
    std::lock_guard lock(g_restart_mutex);
    g_steps.push_back(&step_);
}

BeforeRestart::~BeforeRestart() {
    std::lock_guard lock(g_restart_mutex);
    std::erase(g_steps, &step_);
}

ScopedRestartHook::ScopedRestartHook(std::function<void(const std::vector<std::string>&)> hook) {
    std::lock_guard lock(g_restart_mutex);
    g_hook = new std::function<void(const std::vector<std::string>&)>(std::move(hook));
}

ScopedRestartHook::~ScopedRestartHook() {
    std::lock_guard lock(g_restart_mutex);
    delete g_hook;
    g_hook = nullptr;
}

}  // namespace larkspin::framework::restart
