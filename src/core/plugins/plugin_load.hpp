#pragma once
// The file steps of loading a plug-in, before the engine compiles it: the id's
// folder, its manifest read and checked, the manifest's id against the folder,
// and the component read under its size cap and judged by its header. The
// record of the last failed load per id is kept here too, for the listings.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/plugins/component_path.hpp"
#include "core/plugins/failure.hpp"
#include "core/plugins/load_error.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugins {

// The largest component the host reads; one byte more is refused.
inline constexpr std::uint64_t kMaxComponentBytes = 52'428'800;

struct PluginFiles {
    Manifest manifest;
    std::filesystem::path component_path;
    std::vector<std::uint8_t> component;  // a component by its header; compiling it is the engine's
};

// The first failing step ends the reading. Blocking (file I/O).
tl::expected<PluginFiles, PluginError> read_plugin_files(const PluginFolders& folders, std::string_view id);

// The last load failure of each plug-in id, for the process's life. Any thread;
// each call holds the lock only while it copies or changes one entry.
class LoadFailures {
public:
    // The outcome of a load of `id`: a success clears its entry, a failure
    // replaces it.
    void record(std::string_view id, const tl::expected<void, PluginError>& outcome);
    void clear(std::string_view id);
    std::optional<PluginFailure> get(std::string_view id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PluginFailure, std::less<>> failures_;  // under mutex_
};

}  // namespace larkspin::plugins
