#pragma once
// The command side of a source plug-in's entries, tracks and stream address:
// the enabled guard around the call into its component, which the caller hands
// in, and the failure named after the plug-in. Blocking: run on the blocking
// pool.
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_id.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/plugins/source/enabled_guard.hpp"

namespace larkspin::plugins::source {

// A call failure is its display text ("instantiate: ...", "plugin: ...").
template <class Answer>
using SourceCall = std::function<tl::expected<Answer, std::string>()>;

// The id rule before the lock; the step under it is the enabled switch, then
// the call; "plugin <id>: <failure>" when the call fails.
template <class Answer>
Prepared<Answer> prepare_source_call(db::Pool& app_pool, std::string_view plugin_id, SourceCall<Answer> call) {
    if (auto valid = validate_plugin_id(plugin_id); !valid) return tl::unexpected(valid.error());
    return [&app_pool, id = std::string(plugin_id), call = std::move(call)]() -> tl::expected<Answer, AppError> {
        if (auto enabled = refuse_disabled(app_pool, id); !enabled) return tl::unexpected(enabled.error());
        auto answer = call();
        if (!answer) return tl::unexpected(AppError::other("plugin " + id + ": " + answer.error()));
        return std::move(*answer);
    };
}

// The same call, waiting for the lock on this thread. The lock is released on
// every path.
template <class Answer>
tl::expected<Answer, AppError> call_source(PluginServices& services, db::Pool& app_pool, std::string_view plugin_id,
                                           const SourceCall<Answer>& call) {
    return run_locked(services.locks, plugin_id, prepare_source_call<Answer>(app_pool, plugin_id, call));
}

}  // namespace larkspin::plugins::source
