/*
 * Holds a handful of folder listings behind one mutex, all read at a single generation, so a
 * look-up at another generation misses and storing at another one drops what was there.
 */
#include "app/dlna/cds/folder_listings.hpp"

#include <algorithm>

namespace larkspin::dlna::cds {

std::shared_ptr<const folders::FolderListing> FolderListings::find(const DataGeneration& generation,
                                                                   const FolderScope& scope) {
    const std::lock_guard lock(mutex_);
    if (generation != generation_) return nullptr;
    const auto hit = std::find_if(listings_.begin(), listings_.end(),
                                  [&](const auto& kept) { return kept.first == scope; });
    return hit == listings_.end() ? nullptr : hit->second;
}

void FolderListings::keep(const DataGeneration& generation, FolderScope scope,
                          std::shared_ptr<const folders::FolderListing> listing) {
    const std::lock_guard lock(mutex_);
    if (generation != generation_) {
        listings_.clear();
        generation_ = generation;
    }
    // Two pages may both miss and read the same folder; the first listing stays, so a scope occurs
    // once.
    if (std::any_of(listings_.begin(), listings_.end(), [&](const auto& kept) { return kept.first == scope; })) return;
    // The front is the listing kept longest, since a find moves nothing; a page still holding it
    // shares ownership.
    if (listings_.size() >= kMaxListings) listings_.erase(listings_.begin());
    listings_.emplace_back(std::move(scope), std::move(listing));
}

}  // namespace larkspin::dlna::cds
