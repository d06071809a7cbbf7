#pragma once
// The plug-in runtime handle: one per process, built at start-up and shared by
// every caller that runs a plug-in. Each call builds everything afresh (the
// plug-in's files read and checked, a store with its own limits and host state, a
// linker with WASI and the host's interfaces, a new instance), calls one export
// and drops it all, so a replaced or reconfigured plug-in shows at the next call
// and none keeps memory from one call to the next. Every outcome of a call is a
// value: its answer or a PluginCallError.
//
// Threads: any number of calls may run at once on blocking threads, each in its
// own store; the engine and the HTTP client are shared. Calls into one plug-in
// are kept apart by the callers with the plug-in's lock. The enricher calls take
// that lock themselves, with a blocking wait.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/host_state.hpp"
#include "core/plugins/canvas_world.hpp"
#include "core/plugins/component_path.hpp"
#include "core/plugins/enricher_host.hpp"
#include "core/plugins/failure.hpp"
#include "core/plugins/interface_records.hpp"
#include "core/plugins/load_error.hpp"
#include "core/plugins/metadata_world.hpp"
#include "core/plugins/plugin_load.hpp"
#include "core/wasm/component/instance.hpp"
#include "core/wasm/engine/engine.hpp"

namespace larkspin::credential_store {
class ValueSeal;
}
namespace larkspin::db {
class Pool;
}

namespace larkspin::plugins {
class PluginLocks;
struct PluginServices;
}

namespace larkspin::plugins::host {

// The limits the application runs every plug-in call under.
inline constexpr wasm::RuntimeLimits kPluginLimits{.fuel = 100'000'000,
                                                   .memory = 67'108'864,
                                                   .deadline = 3'000,
                                                   .instances = 10'000,
                                                   .tables = 10'000,
                                                   .memories = 10'000};

// What the one host is built from.
struct PluginHostSetup {
    wasm::RuntimeLimits limits = kPluginLimits;
    // Asked at every request a plug-in sends; on: status 503, nothing sent.
    OfflineSwitch offline;
    // The epoch the application's ticker advances every 10 ms; empty: no deadline passes.
    wasm::EpochSource epoch;
    // The record of failed loads and the per-plug-in locks.
    std::shared_ptr<PluginServices> services;
    // Opens the sealed option values a plug-in reads.
    std::shared_ptr<credential_store::ValueSeal> seal;
    // For the enricher calls, which choose plug-ins themselves: where they are
    // installed and whether they are switched on.
    PluginFolders folders;
    std::shared_ptr<db::Pool> app_pool;
};

// A plug-in read and checked for one call, its component compiled.
struct LoadedPlugin {
    Manifest manifest;
    std::filesystem::path component_path;
    wasm::component::DecodedComponent component;
};

// One call's store with the host state its host functions read. The state has a
// fixed address for the store's life.
struct PluginStore {
    std::unique_ptr<HostState> state;
    std::unique_ptr<wasm::Store> store;
};

// The version 2 lyrics argument (artist and title) or the version 3 one (the whole query).
using LyricsQuery = std::variant<metadata_world::LyricsArgsV2, metadata_world::TrackQuery>;

class PluginHost final : public EnricherHost {
public:
    // The engine and the shared HTTP client; HttpClient when the client cannot be
    // built. Called once, on a blocking thread.
    static tl::expected<std::shared_ptr<PluginHost>, PluginError> create(PluginHostSetup setup);

    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost() override;

    const wasm::RuntimeLimits& limits() const noexcept;
    const wasm::Engine& engine() const noexcept;

    // The id's manifest and component, read and checked, the component decoded,
    // its types resolved and its core modules compiled (an invalid one is a
    // failed load); the outcome updates the record of failed loads. Blocking.
    tl::expected<LoadedPlugin, PluginError> load_plugin(const PluginFolders& folders, std::string_view id);
    std::optional<PluginFailure> load_failure(std::string_view id) const;
    void clear_load_failure(std::string_view id);

    // A store under the host's limits with the plug-in's host state: permissions,
    // compiled allowlist (Host on a bad pattern, never recorded as a failed load),
    // bundled files, option values read anew, state folder, `artists`.
    tl::expected<PluginStore, PluginError> new_store(const LoadedPlugin& plugin, const PluginFolders& folders,
                                                         std::vector<HostArtist> artists) const;
    // WASI 0.2 and the five host interfaces, bound to one store's host state.
    wasm::component::Linker new_linker(HostState& state) const;

    // The call operations. Each runs on the caller's thread, blocking for as long
    // as the plug-in runs, and answers the export's value or the call's failure.
    tl::expected<MountPoint, PluginCallError> call_ui_manifest(const PluginFolders& folders, std::string_view id);
    tl::expected<std::string, PluginCallError> call_ui_render(const PluginFolders& folders, std::string_view id,
                                                              std::string_view path, std::vector<HostArtist> artists);
    tl::expected<std::string, PluginCallError> call_ui_event(const PluginFolders& folders, std::string_view id,
                                                             std::string_view event, std::string_view payload,
                                                             std::vector<HostArtist> artists);
    tl::expected<std::vector<PluginEntry>, PluginCallError> call_list_entries(const PluginFolders& folders,
                                                                              std::string_view id);
    tl::expected<std::vector<ResolvedTrack>, PluginCallError> call_resolve(const PluginFolders& folders,
                                                                           std::string_view id, std::string_view query);
    tl::expected<std::string, PluginCallError> call_stream_url(const PluginFolders& folders, std::string_view id,
                                                               std::string_view track_id);
    tl::expected<std::optional<canvas_world::Canvas>, PluginCallError> call_track_canvas(
        const PluginFolders& folders, std::string_view id, const canvas_world::TrackCanvasArgs& args);
    // `interface_name`: the enricher version the manifest's world names (one of
    // metadata_world::kVersions; any other is the caller's fault and throws).
    tl::expected<metadata_world::AlbumInfo, PluginCallError> call_album_info(const PluginFolders& folders,
                                                                             std::string_view id,
                                                                             std::string_view interface_name,
                                                                             const metadata_world::AlbumInfoArgs& args);
    // Version 2 with artist and title, version 3 with the whole query.
    tl::expected<std::optional<metadata_world::LyricsAnswer>, PluginCallError> call_lyrics(
        const PluginFolders& folders, std::string_view id, const LyricsQuery& query);

    // EnricherHost, for the canvas, motion-cover and lyrics look-ups: the enabled
    // plug-ins of a world, and one call on a JSON argument with the plug-in's lock
    // held (a blocking wait), answering JSON (the canvas's address or null, the
    // album's record, the lyrics or null). A request that names no such call, or
    // whose argument does not read, throws.
    tl::expected<std::vector<std::string>, std::string> enabled_plugins(
        std::string_view world, std::optional<std::string_view> function) override;
    tl::expected<std::string, PluginCallError> call_enricher(const EnricherRequest& request) override;

    struct Shared;

private:
    explicit PluginHost(std::unique_ptr<Shared> shared);
    const PluginFolders& shared_folders() const noexcept;
    PluginLocks& plugin_locks() const noexcept;
    std::unique_ptr<Shared> shared_;
};

}  // namespace larkspin::plugins::host
