/*
 * Lifts the process's soft limit of open files to its hard limit and keeps the result in a
 * function-local static until it can be logged. The first raise stores an outcome, good or bad,
 * and later calls return at once. Logging before any raise writes nothing.
 */
#include "app/startup/open_file_limit.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/logging/log.hpp"

namespace larkspin::startup {
namespace {

constexpr std::string_view kOpenFileLimitLogTarget = "larkspin::startup";

struct Outcome {
    rlim_t before = 0;
    rlim_t after = 0;
    int error = 0;  // errno of a refused raise
};

std::optional<Outcome>& outcome() {
    static std::optional<Outcome> value;
    return value;
}

log::Field limit_field(std::string_view key, rlim_t value) {
    // RLIM_INFINITY is a marker, not a count, so it is logged as a word.
    if (value == RLIM_INFINITY) return {key, "unlimited"};
    return {key, static_cast<std::uint64_t>(value)};
}

}  // namespace

void raise_open_file_limit() noexcept {
    if (outcome()) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        outcome() = Outcome{0, 0, errno};
        return;
    }
    // With a soft limit of 1024 and a hard one of 4096 this ends as before 1024, after 4096. A
    // refused raise leaves after at 1024 and sets the error; equal limits skip the call.
    Outcome done{limit.rlim_cur, limit.rlim_cur, 0};
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) done.after = limit.rlim_max;
        else done.error = errno;
    }
    outcome() = done;
}

void log_open_file_limit() {
    const auto& done = outcome();
    if (!done) return;
    if (done->error != 0) {
        log::warn(kOpenFileLimitLogTarget, "the limit of open files could not be raised",
                  {limit_field("limit", done->before),
                   {"err", std::error_code(done->error, std::system_category()).message()}});
        return;
    }
    log::debug(kOpenFileLimitLogTarget, "limit of open files", {limit_field("before", done->before), limit_field("now", done->after)});
}

}  // namespace larkspin::startup
