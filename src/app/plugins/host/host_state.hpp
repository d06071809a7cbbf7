#pragma once
// What one plug-in call may reach, fixed when its store is made: its
// permissions, compiled allowlist, bundled files, state folder, option values,
// the artists handed to it and the shared HTTP client. Everything is read anew
// for every call, so a changed manifest, option or library shows from the next
// call on. Built and used on the thread that runs the call.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/allowlist.hpp"
#include "app/plugins/host/asset_store.hpp"
#include "app/plugins/host/host_error.hpp"
#include "app/plugins/host/state_store.hpp"
#include "app/plugins/plugin_config.hpp"
#include "core/http/client.hpp"
#include "core/plugins/manifest.hpp"

namespace larkspin::plugins::host {

// One library artist as a plug-in reads it.
struct HostArtist {
    std::uint64_t id = 0;
    std::string name;
    std::uint32_t track_count = 0;
    bool operator==(const HostArtist&) const = default;
};

// Answers whether the application is offline now; asked at every request.
using OfflineSwitch = std::function<bool()>;

struct HostState {
    std::string plugin_id;
    bool storage_read = false;
    bool storage_state = false;
    bool library_read_artists = false;
    std::vector<AllowPattern> allowlist;
    std::optional<AssetStore> assets;
    StateStore state;
    plugin_config::OptionValues options;  // sealed values already opened
    std::vector<HostArtist> artists;
    OfflineSwitch offline;
    http::Client client;
};

struct HostStateInputs {
    std::filesystem::path install_dir;  // the plug-in's folder
    std::filesystem::path data_dir;     // its data folder
    std::vector<HostArtist> artists;    // empty for every call but an extension's render and event
    OfflineSwitch offline;
    http::Client client;
};

// Fails on an allowlist pattern that does not compile (InvalidPattern), and
// (Io) on a sealed option whose key the credential store cannot give now.
// Reads the option file (blocking; the seal's key on first use).
tl::expected<HostState, HostError> build_host_state(const Manifest& manifest, HostStateInputs inputs,
                                                    credential_store::ValueSeal& seal);

}  // namespace larkspin::plugins::host
