#pragma once
// What staging a track-file replacement did, so that it can be completed or
// undone: where the old file waits, the work folders it made sure of and where
// the copy of the new file waits. The replacement keeps its own copy for a later
// undo and hands another to the step that puts the new file in place.
#include <filesystem>
#include <optional>
#include <vector>

namespace larkspin::library::replace {

struct ReplacePlan {
    std::filesystem::path aside;                       // where the old file was moved aside
    std::vector<std::filesystem::path> work_folders;   // in removal order: "replacing" (when made), "replaced"
    std::optional<std::filesystem::path> new_copy;     // none when the new file is adopted in place
};

}  // namespace larkspin::library::replace
