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

}  // namespace

void remember_launch(std::vector<std::string> argv) {
    std::lock_guard lock(g_restart_mutex);
    g_launch = std::move(argv);
}

void restart_process() {
    std::vector<std::string> args;
    {
        std::lock_guard lock(g_restart_mutex);
        args = g_launch;
        if (g_hook != nullptr) {
            (*g_hook)(args);
            return;
        }
    }
    if (args.empty()) args.emplace_back("larkspin");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log::info(kRestartLogTarget, "restarting the program", {{"program", args.front()}});
    // Sockets, locks and files of this run close with the exec, so the new run
    // binds, locks and opens them afresh.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(kSelfExe, argv.data());
    log::error(kRestartLogTarget, "the program could not restart itself", {{"err", std::strerror(errno)}});
    ::_exit(kExecFailedStatus);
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
