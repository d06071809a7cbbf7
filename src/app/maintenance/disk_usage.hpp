#pragma once
// How much disk space the program takes, by fixed category: caches, the active
// profile's downloads and hand-set media, databases and their pre-migration
// copies, backups, logs and plug-ins. Only reads. Blocking.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::maintenance {

struct DiskUsageEntry {
    std::string id;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool rebuildable = false;
    bool incomplete = false;

    bool operator==(const DiskUsageEntry&) const = default;
};

constexpr auto describe(wire::Tag<DiskUsageEntry>) {
    return wire::record<DiskUsageEntry>(
        "DiskUsageEntry", wire::field("id", &DiskUsageEntry::id), wire::field("bytes", &DiskUsageEntry::bytes),
        wire::field("files", &DiskUsageEntry::files), wire::field("rebuildable", &DiskUsageEntry::rebuildable),
        wire::field("incomplete", &DiskUsageEntry::incomplete));
}

struct DiskUsage {
    std::vector<DiskUsageEntry> entries;
    std::uint64_t total_bytes = 0;

    bool operator==(const DiskUsage&) const = default;
};

constexpr auto describe(wire::Tag<DiskUsage>) {
    return wire::record<DiskUsage>("DiskUsage", wire::field("entries", &DiskUsage::entries),
                                   wire::field("totalBytes", &DiskUsage::total_bytes));
}

// One category to measure: its folders, which files count and whether
// sub-folders are entered.
struct UsageCategory {
    std::string id;
    std::vector<std::filesystem::path> folders;
    std::function<bool(const std::filesystem::path&)> accept;  // empty: every file
    bool recursive = true;
    bool rebuildable = false;
};

// The present categories in report order. `log_folder` is the logging set-up's
// folder, none while it has not recorded one.
std::vector<UsageCategory> usage_categories(const AppState& state, const std::optional<std::filesystem::path>& log_folder);

// Measures every category; links are neither followed nor counted, unreadable
// parts mark the category incomplete, missing folders count nothing.
DiskUsage measure_all(const std::vector<UsageCategory>& categories);

}  // namespace larkspin::maintenance
