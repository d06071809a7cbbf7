#pragma once
// The quick check of a plug-in's component file that the plug-in screens run for each
// plug-in: can the file be read, and is it a component at all. It reads eight bytes,
// so listing many plug-ins stays cheap; the engine's own checks come at load time.
#include <optional>
#include <string_view>

#include "core/plugins/component_path.hpp"
#include "core/plugins/failure.hpp"

namespace larkspin::plugins::manage {

// Why the plug-in `id` cannot be loaded as far as its file's first bytes tell, or none
// when the file starts as a component. Never fails itself: an unreadable file is an
// "unreadable" failure. An id that is not one plain path component names no file, so
// it yields none here. Blocks on file I/O: call from a blocking worker.
std::optional<PluginFailure> probe_wasm(const PluginFolders& folders, std::string_view id);

}  // namespace larkspin::plugins::manage
