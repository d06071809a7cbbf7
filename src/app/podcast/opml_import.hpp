#pragma once
// The background-task entry of an OPML import: fetching every feed of the file
// takes long, so the import is listed with the other background tasks while it
// runs.
#include <optional>

#include "app/tasks/registry.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::podcast::opml_import {

// Starts a task of kind "podcast_refresh" without a label in the application's
// task list ("tasks:changed" goes out at once); none when the application keeps
// no task list, and the import then runs unlisted. The handle stays the
// caller's; only the task comes back. Never fails.
std::optional<TaskHandle> start_task(const framework::AppHandle& app);

}  // namespace larkspin::podcast::opml_import
