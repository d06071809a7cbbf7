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
#include "app/plugins/source/enabled_guard.hpp"

namespace larkspin::plugins::source {

// A call failure is its display text ("instantiate: ...", "plugin: ...").
template <class Answer>
using SourceCall = std::function<tl::expected<Answer, std::string>()>;

// The guard, then the call with the lock held; "plugin <id>: <failure>" when
// the call fails. The lock is released on every path.
template <class Answer>
tl::expected<Answer, AppError> call_source(PluginServices& services, db::Pool& app_pool, std::string_view plugin_id,
                                           const SourceCall<Answer>& call) {
    auto held = lock_enabled_plugin(services, app_pool, plugin_id);
    if (!held) return tl::unexpected(std::move(held.error()));
    auto answer = call();
    if (!answer) return tl::unexpected(AppError::other("plugin " + std::string(plugin_id) + ": " + answer.error()));
    return std::move(*answer);
}

}  // namespace larkspin::plugins::source
