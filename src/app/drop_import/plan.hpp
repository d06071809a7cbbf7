#pragma once
// Which dropped files are copied and where: the plan of one import, made before
// anything is written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::drop_import {

// Planning stops once this many copies are planned (lyrics files left over at the
// end of a folder's walk are planned beyond it) ...
inline constexpr std::size_t kMaxPlannedEntries = 20'000;
// ... or once the walks of all dropped folders together have met more entries than this.
inline constexpr std::uint64_t kMaxWalkedEntries = 199'999;
// Cancellation is asked after every this many walked entries.
inline constexpr std::uint64_t kWalkCancelPollInterval = 256;
// The folder that a dropped folder without a name (the file system's root) becomes.
inline constexpr std::string_view kNamelessFolderName = "Import";

struct DropPlanEntry {
    std::filesystem::path source;
    std::filesystem::path destination;  // the planned name; the copy may take a numbered one
    // Lyrics files that go beside the copy under its final name, in order.
    std::vector<std::filesystem::path> companions;

    bool operator==(const DropPlanEntry&) const = default;
};

struct DropPlan {
    std::vector<DropPlanEntry> entries;
    std::uint32_t in_library = 0;  // dropped paths that are, or lie inside, a library folder or the import folder
    std::uint32_t refused = 0;     // dropped paths that contain a library folder or the import folder
    std::uint32_t errors = 0;      // unreadable walk entries and files whose names are not UTF-8
    bool truncated = false;
    bool cancelled = false;
};

using IsCancelled = std::function<bool()>;

// Plans the copies of `dropped` (in drop order) into `import_folder`. Nothing is
// written. Symbolic links inside dropped folders are never followed. Blocking.
DropPlan plan_import(std::span<const std::filesystem::path> dropped, const std::filesystem::path& import_folder,
                     std::span<const std::string> library_folders, const IsCancelled& is_cancelled);

// The key that pairs a lyrics file with the audio file it belongs to: its folder
// and its lower-cased stem. None without a folder or a stem.
std::optional<std::pair<std::string, std::string>> companion_key(const std::filesystem::path& path);

// The last component of a dropped path, as the name its copy takes: trailing
// separators and "." parts are ignored; none for the root and for a path that
// ends in "..", which names no folder of its own.
std::optional<std::filesystem::path> dropped_name(const std::filesystem::path& path);

}  // namespace larkspin::drop_import
