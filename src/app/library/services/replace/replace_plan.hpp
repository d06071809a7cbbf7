#pragma once
// The part of a track-file replacement plan that putting the new file in place
// and rolling a failed replacement back read. The command that replaces a
// track's file owns the full plan.
#include <filesystem>
#include <optional>
#include <vector>

namespace larkspin::library::replace {

struct ReplacePlan {
    std::filesystem::path aside_path;                      // where the old file was moved aside
    std::vector<std::filesystem::path> created_folders;    // folders the replacement created
    std::optional<std::filesystem::path> new_copy;         // the staged copy of the new file
};

}  // namespace larkspin::library::replace
