#pragma once
// Copies of installation plug-ins that older versions kept in the data tree's
// plug-ins folder. The installation's own folder serves those plug-ins now, so
// start-up removes the copies once that folder is there. Blocking (file removal).
#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppPaths;
}

namespace larkspin::state {

// When the installation's plug-ins folder is a readable folder, removes the
// data tree's copy of each plug-in the installation ships, with everything in
// it (logged as it goes; a copy that is not there is no failure). Otherwise
// removes nothing, logs that the data tree's copies are kept, and succeeds.
// Fails with the input/output error of a copy that could not be removed, or
// with "bundled plugin cleanup join: " and the text of what the work threw.
tl::expected<void, AppError> cleanup_plugin_leftovers(const AppPaths& paths);

}  // namespace larkspin::state
