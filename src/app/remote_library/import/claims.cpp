#include "app/remote_library/import/claims.hpp"

#include <mutex>
#include <set>
#include <utility>

namespace larkspin::remote_library::import {

namespace {

// Process-wide; any thread claims and releases under its mutex.
struct ClaimSet {
    std::mutex mutex;
    std::set<std::string, std::less<>> ids;  // under mutex
};

ClaimSet& claim_set() {
    static ClaimSet set;
    return set;
}

}  // namespace

ImportClaim::~ImportClaim() {
    if (!held_) return;
    auto& set = claim_set();
    std::lock_guard lock(set.mutex);
    set.ids.erase(track_id_);
}

std::optional<ImportClaim> claim_track(std::string_view track_id) {
    // The guard's copy is made before the id goes in, so a copy that cannot be
    // made leaves nothing claimed; handing it over after the insertion cannot fail.
    std::string guard_copy(track_id);
    auto& set = claim_set();
    std::lock_guard lock(set.mutex);
    if (!set.ids.emplace(track_id).second) return std::nullopt;
    return std::optional<ImportClaim>(std::in_place, std::move(guard_copy));
}

}  // namespace larkspin::remote_library::import
