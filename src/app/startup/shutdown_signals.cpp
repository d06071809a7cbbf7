#include "app/startup/shutdown_signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "core/base/thread_name.hpp"

namespace larkspin::startup {

struct ShutdownSignals::Impl {
    sigset_t set{};
    std::thread watcher;
};

namespace {

// Whether the program was started with `signal_number` ignored (as nohup starts
// it with SIGHUP): the starter asked for the signal to pass it by.
bool started_ignoring(int signal_number) {
    struct sigaction inherited {};
    return sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

}  // namespace

ShutdownSignals::ShutdownSignals() : impl_(std::make_unique<Impl>()) {
    sigemptyset(&impl_->set);
    sigaddset(&impl_->set, SIGINT);
    sigaddset(&impl_->set, SIGTERM);
    // A closed terminal hangs up on the program it ran: the place and the
    // interface's file are kept as for any other exit request.
    if (!started_ignoring(SIGHUP)) sigaddset(&impl_->set, SIGHUP);
    sigaddset(&impl_->set, SIGUSR1);  // used only to wake the watcher at shutdown
    pthread_sigmask(SIG_BLOCK, &impl_->set, nullptr);
    // A closed interface connection must never kill the process.
    signal(SIGPIPE, SIG_IGN);
}

ShutdownSignals::~ShutdownSignals() { stop(); }

void ShutdownSignals::stop() {
    if (!impl_->watcher.joinable()) return;
    pthread_kill(impl_->watcher.native_handle(), SIGUSR1);
    impl_->watcher.join();
}

void ShutdownSignals::watch(std::function<void(int)> on_signal) {
    impl_->watcher = std::thread([set = impl_->set, on_signal = std::move(on_signal)] {
        base::set_current_thread_name("larkspin-signals");
        bool asked = false;
        for (;;) {
            int signal_number = 0;
            if (sigwait(&set, &signal_number) != 0 || signal_number == SIGUSR1) return;
            // A second request while the orderly exit is still running means the
            // user wants out now. A hang-up is no such request: a closing
            // terminal's may come twice (from the terminal and from its shell).
            if (asked && signal_number == SIGHUP) continue;
            if (asked) std::_Exit(128 + signal_number);
            asked = true;
            on_signal(signal_number);
        }
    });
}

}  // namespace larkspin::startup
