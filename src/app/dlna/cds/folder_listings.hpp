#pragma once
// Folder listings read at one data version of the library's database, kept for
// the other pages of the same walk: a renderer asks for a folder page by page,
// and each page would otherwise read every served track below the folder again
// to find its order. A listing is given only for the very version it was kept
// at, so a commit in between is never hidden.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/dlna/cds/folder_tree.hpp"

namespace larkspin::dlna::cds {

// A data version as the kept answers count it: a watch opened again may count
// its versions from the same number, so its epoch tells the two apart.
struct DataGeneration {
    std::uint64_t epoch = 0;
    std::int64_t version = 0;

    bool operator==(const DataGeneration&) const = default;
};

class FolderListings {
public:
    // The listing of `scope` kept at `generation`, or none.
    std::shared_ptr<const folders::FolderListing> find(const DataGeneration& generation, const FolderScope& scope);
    // Keeps a listing read after `generation` was seen; the listings of any other
    // generation go.
    void keep(const DataGeneration& generation, FolderScope scope,
              std::shared_ptr<const folders::FolderListing> listing);

    // A few renderers walking a folder each; a listing of 1,000 tracks is a few
    // kilobytes.
    static constexpr std::size_t kMaxListings = 8;

private:
    std::mutex mutex_;
    DataGeneration generation_;  // under mutex_
    std::vector<std::pair<FolderScope, std::shared_ptr<const folders::FolderListing>>> listings_;  // under mutex_
};

// What a Browse read shares with the other pages of its walk: where it keeps
// its folder listings, and the generation it saw before its rows (without
// listings nothing is kept); whom it tells the page's TotalMatches as soon as it
// knows them, before the page's rows are read, so that the next page can be read
// alongside; and the threads that may write parts of a large page's tracks,
// and how many of them at once (write_served_tracks' helpers).
struct WalkMemo {
    FolderListings* listings = nullptr;
    DataGeneration generation;
    std::function<void(std::int64_t)> total_known;
    std::function<void(std::function<void()>)> helper;
    std::size_t helpers = 1;

    void tell_total(std::int64_t total) const {
        if (total_known) total_known(total);
    }
};

}  // namespace larkspin::dlna::cds
