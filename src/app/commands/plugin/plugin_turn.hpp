#pragma once
// The last step of a plug-in command, queued for its plug-in's lock: the call
// is answered when the step has run in its turn. A command waiting there holds
// no thread of the blocking pool, so one long install or call into a plug-in,
// with others queued behind it, never stalls the commands of everything else.
#include <functional>
#include <string_view>
#include <utility>

#include "app/dispatch/command_builder.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_services.hpp"

namespace larkspin::commands {

// A failure before the lock is answered at once, without the lock. `keep` are
// what the step refers to (the state, the services), held until it has run.
template <class R, class... Keep>
void answer_in_plugin_turn(const dispatch::Later& later, plugins::PluginServices& services, std::string_view id,
                           plugins::Prepared<R> prepared, Keep... keep) {
    if (!prepared) {
        later.answer(tl::expected<R, AppError>(tl::unexpected(std::move(prepared.error()))));
        return;
    }
    services.locks.lock_host(id)->run([later](std::function<void()> job) { later.post(std::move(job)); },
                                      [later, step = std::move(*prepared), keep...] { later.answer(step()); });
}

}  // namespace larkspin::commands
