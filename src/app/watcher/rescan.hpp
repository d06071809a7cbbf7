#pragma once
// What one rescan of a watched folder does once its changes have settled: scan
// it, log the outcome, tell the interface, and start the library-wide follow-ups.
// The scan itself and the follow-ups are services of other modules, handed in
// by the start-up wiring.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/watcher/watch_map.hpp"

namespace larkspin::watcher {

// The parts of a folder scan's result that a rescan looks at.
struct RescanCounts {
    std::uint32_t added = 0;
    std::uint32_t updated = 0;
    std::uint32_t removed = 0;
    std::uint32_t moved = 0;
    bool cancelled = false;
};

struct RescanServices {
    // An ordinary (not deep) scan of the folder on the active profile, holding
    // the profile's lease from its start to its end. Fails with the
    // no-active-profile error when no profile is active.
    std::function<tl::expected<RescanCounts, AppError>(std::int64_t folder_id)> scan_folder;
    // Sends an event with its JSON payload to every window; failures are dropped.
    std::function<void(std::string_view name, std::string payload_json)> emit;
    // Started, never awaited.
    std::function<void()> spawn_analysis;
    std::function<void()> spawn_enrichment;
};

// The rescan callback of the watcher over these services.
RescanFolder make_rescan(RescanServices services);

}  // namespace larkspin::watcher
