#pragma once
// The first step of every interactive call into a plug-in (a source plug-in's
// entries, tracks and stream address, an extension's render and event): the id
// checked before any wait, then the plug-in's operation lock, then its enabled
// switch. The caller keeps the answered guard until its call has ended, so an
// install, removal, switch or option change of that plug-in never overlaps the
// call. Blocking (waits for the lock; SQLite).
#include <memory>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_services.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins::source {

using HeldPluginLock = std::unique_ptr<PluginLocks::Guard>;

// Fails with the id rule's text (no lock taken), "plugin disabled: " + the id,
// or the enabled switch's read failure; the lock is free again on every failure.
tl::expected<HeldPluginLock, AppError> lock_enabled_plugin(PluginServices& services, db::Pool& app_pool,
                                                           std::string_view plugin_id);

// The enabled switch alone, for a caller that already holds the lock (its step
// queued for the lock's turn): "plugin disabled: " + the id, or the read failure.
tl::expected<void, AppError> refuse_disabled(db::Pool& app_pool, std::string_view plugin_id);

}  // namespace larkspin::plugins::source
