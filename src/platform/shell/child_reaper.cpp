/*
 * Watches adopted children from one thread, which polls their process descriptors together with an
 * eventfd and collects the status of those that exit. adopt() lists the child, then starts the
 * thread or wakes it out of its poll; stop() sets a flag, wakes the thread and joins it. Both take
 * `lifecycle` before `mutex`, an order that any new code must keep. Children still listed after a
 * stop stay listed, so a thread started by a later adopt() watches them again.
 */
#include "platform/shell/child_reaper.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"

namespace larkspin::shell {

namespace {

constexpr std::string_view kReaperLogTarget = "larkspin::shell";
constexpr std::string_view kReaperThreadName = "larkspin-reaper";

// One adopted child: its process descriptor becomes readable when it exits.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    std::string what;
};

// Through the system call: the C library's wrapper is missing from older
// versions, and its header declares it without C linkage.
int open_process_fd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The eventfd stays readable until it is drained, so a wake sent before the thread reaches poll is
// not lost.
void wake(int eventfd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(eventfd, &one, sizeof one);
}

// One read takes the whole count and resets it to zero, so three wakes need a single drain.
void drain(int eventfd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(eventfd, &count, sizeof count);
}

// Collects the child's status (it has exited) and logs a failure.
void reap(const Child& child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.pidfd);
    // The logged status is the raw wait status: exit code 3 appears as 768. A child ended by a
    // signal is logged too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        log::warn(kReaperLogTarget, "the desktop opener failed", {{"target", child.what}, {"status", status}});
}

}  // namespace

struct ChildReaper::Impl {
    // stop() joins while holding this, so a thread that took it would deadlock with the join.
    std::mutex lifecycle;  // held while the thread starts or stops, never by the thread
    mutable std::mutex mutex;
    std::vector<Child> children;  // guarded by mutex
    bool stopping = false;        // guarded by mutex
    int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread thread;

    ~Impl() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Waits for any child's exit or a wake-up; the list is read afresh each round.
    void run() {
        base::set_current_thread_name(kReaperThreadName);
        for (;;) {
            // Slot 0 is the wake descriptor, so the children begin at index 1.
            std::vector<pollfd> fds{pollfd{wake_fd, POLLIN, 0}};
            {
                std::lock_guard lock(mutex);
                // Checked under the same lock as the list is copied, so each round sees both as
                // they stood at one moment.
                if (stopping) return;
                for (const auto& child : children) fds.push_back(pollfd{child.pidfd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                log::warn(kReaperLogTarget, "waiting for desktop openers failed", {{"err", IoError::from_errno(errno).message}});
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) drain(wake_fd);
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                // take() removes the child and releases the mutex before reap() waits and logs.
                // For a descriptor no longer listed it returns pid -1, and nothing is reaped.
                if (const Child child = take(fds[i].fd); child.pid > 0) reap(child);
            }
        }
    }

    Child take(int pidfd) {
        std::lock_guard lock(mutex);
        for (auto it = children.begin(); it != children.end(); ++it) {
            if (it->pidfd != pidfd) continue;
            Child child = std::move(*it);
            children.erase(it);
            return child;
        }
        return {};
    }
};

ChildReaper& ChildReaper::process() {
    static ChildReaper reaper;
    return reaper;
}

ChildReaper::ChildReaper() : impl_(std::make_unique<Impl>()) {}

ChildReaper::~ChildReaper() {
    stop();
    // The thread has been joined, so the list is read without the mutex. Closing a process
    // descriptor does not affect the child.
    for (const auto& child : impl_->children) ::close(child.pidfd);
}

void ChildReaper::adopt(pid_t pid, std::string what) {
    // A child that has already exited can still be opened, as its pid stays taken until it is
    // waited for; its descriptor is then readable at once.
    const int pidfd = impl_->wake_fd < 0 ? -1 : open_process_fd(pid);
    if (pidfd < 0) {
        const int err = impl_->wake_fd < 0 ? EMFILE : errno;
        log::warn(kReaperLogTarget, "cannot wait for the desktop opener",
                  {{"target", what}, {"err", IoError::from_errno(err).message}});
        return;
    }
    std::lock_guard running(impl_->lifecycle);
    std::lock_guard lock(impl_->mutex);
    impl_->children.push_back(Child{pid, pidfd, std::move(what)});
    if (impl_->thread.joinable()) {
        wake(impl_->wake_fd);
        return;
    }
    impl_->stopping = false;
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

void ChildReaper::stop() {
    std::lock_guard running(impl_->lifecycle);
    {
        std::lock_guard lock(impl_->mutex);
        // Set before the wake, so the round that follows the wake finds it and returns.
        impl_->stopping = true;
    }
    // Covers a reaper that never adopted a child and a repeated stop().
    if (!impl_->thread.joinable()) return;
    wake(impl_->wake_fd);
    impl_->thread.join();
}

std::size_t ChildReaper::watched() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->children.size();
}

}  // namespace larkspin::shell
