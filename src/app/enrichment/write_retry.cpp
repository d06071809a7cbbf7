/*
 * Holds the caller back while a folder scan runs, polling until the scan count is zero or a stop
 * or abort flag is set.
 */
#include "app/enrichment/write_retry.hpp"

#include "app/enrichment/engine_flags.hpp"
#include "app/scan/folder.hpp"
#include "core/base/clock.hpp"

namespace larkspin::enrichment::engine {
namespace {

bool told_to_stop() {
    const auto& state = engine_flags();
    return state.user_stop.load() || state.abort.load();
}

}  // namespace

void wait_until_clear() {
    while (scan::folder::scans_in_progress() != 0 && !told_to_stop()) clock::sleep_for(kScanHoldPoll);
}

}  // namespace larkspin::enrichment::engine
