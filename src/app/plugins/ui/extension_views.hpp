#pragma once
// The command side of the interface extensions: the sidebar listing and a
// render or event call, around the call into the extension's component, which
// the caller hands in. Blocking: run on the blocking pool.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/host/host_state.hpp"
#include "app/plugins/locked_step.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/interface_records.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins::ui {

// The manifest world of interface extensions.
inline constexpr std::string_view kExtensionWorld = "larkspin:ui/v1";

// One call into an extension's component; a failure is the call failure's
// display text ("trap: ...", "plugin: ...").
using MountCall = std::function<tl::expected<MountPoint, std::string>(std::string_view plugin_id)>;
using ViewCall = std::function<tl::expected<std::string, std::string>(std::vector<host::HostArtist> snapshot)>;

// Every enabled extension that answers `manifest`, in listing order; one that
// fails is left out with one warning. Takes no plug-in's lock.
tl::expected<std::vector<UiPlugin>, AppError> list_ui_plugins(db::Pool& app_pool, const PluginFolders& folders,
                                                              const MountCall& call);

// A render or event call: the id rule before the lock; under it the enabled
// switch, the extension's artist snapshot, the call and the view check. The
// step answers the view text unchanged, or "plugin <id>: <failure>".
Prepared<std::string> prepare_view_call(const AppState& state, std::string_view plugin_id, ViewCall call);

// The same call, waiting for the lock on this thread, which is held throughout.
tl::expected<std::string, AppError> call_view(const AppState& state, PluginServices& services,
                                              std::string_view plugin_id, const ViewCall& call);

}  // namespace larkspin::plugins::ui
