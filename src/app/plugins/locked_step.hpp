#pragma once
// A plug-in operation in its two parts: the checks that come before the
// plug-in's lock (the id rule first; for an install, the download too), which
// answer the step to run under the lock. A command queues that step for the
// lock's turn, so its wait holds no thread; `run_locked` is the same operation
// for a caller that may wait on its own thread.
#include <functional>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_locks.hpp"

namespace larkspin::plugins {

template <class R>
using LockedStep = std::function<tl::expected<R, AppError>()>;

// The step to run under the lock, or the failure that ends the operation before
// the lock is asked for.
template <class R>
using Prepared = tl::expected<LockedStep<R>, AppError>;

template <class R>
tl::expected<R, AppError> run_locked(PluginLocks& locks, std::string_view id, Prepared<R> prepared) {
    if (!prepared) return tl::unexpected(std::move(prepared.error()));
    const auto guard = locks.lock_plugin(id);
    return (*prepared)();
}

}  // namespace larkspin::plugins
