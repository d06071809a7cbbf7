/*
 * Moves the calling thread to FIFO scheduling and back, with a raised nice level as fallback. The
 * grant from the first call goes to the second, which reads from it whether FIFO has to be undone.
 */
#include "core/audio/exclusive/realtime.hpp"

#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "core/base/thread_priority.hpp"

namespace larkspin::exclusive {

namespace {
constexpr int kFifoPriority = 70;
constexpr int kRaisedNice = -15;
}  // namespace

RealtimeGrant raise_thread_priority() noexcept {
    RealtimeGrant grant;
    sched_param param{};
    param.sched_priority = kFifoPriority;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (rc == 0) {
        grant.registered = true;
        grant.priority = kFifoPriority;
        return grant;
    }
    // pthread calls return the error number instead of setting errno, so rc is what strerror
    // needs.
    grant.refusal = std::strerror(rc);
    grant.raised = base::set_current_thread_nice(kRaisedNice);
    return grant;
}

std::string release_thread_priority(const RealtimeGrant& grant) noexcept {
    if (!grant.registered) return {};
    sched_param param{};
    // SCHED_OTHER accepts only priority 0 on Linux.
    param.sched_priority = 0;
    const int rc = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    return rc == 0 ? std::string() : std::string(std::strerror(rc));
}

}  // namespace larkspin::exclusive
