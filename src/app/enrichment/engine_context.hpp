#pragma once
// What every writer of the enrichment engine carries: the application, the
// profile that was active when its work began (every write is refused once
// another is active) and the hold switch, on only for the background pass,
// whose writes wait for running folder scans.
#include <cstdint>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/state/profile_slot.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::enrichment::engine {

struct EngineContext {
    framework::AppHandle app;
    std::int64_t profile_id = 0;
    bool hold = false;

    // Commands never wait for folder scans.
    static EngineContext for_command(const framework::AppHandle& app, std::int64_t profile_id) {
        return {app, profile_id, false};
    }
    // The background pass yields to them.
    static EngineContext for_pass(const framework::AppHandle& app, std::int64_t profile_id) {
        return {app, profile_id, true};
    }
};

// The pool of the context's profile while it is the active one; otherwise "no
// profile is currently active" or "active profile changed (expected id=…,
// active id=…)".
tl::expected<LeasedPool, AppError> profile_repo(const EngineContext& context);

}  // namespace larkspin::enrichment::engine
