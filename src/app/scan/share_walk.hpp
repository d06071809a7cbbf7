#pragma once
// The walk of a library folder that lies on a network source: the share is
// listed level by level (a few listings at a time) through the source's
// time-limited calls, audio files become "lsnet://" track locations, cover images
// are remembered per folder, and music videos that belong to a track are left
// out as clips. The scan then takes each file's listed size and time from the
// walk instead of a stat, and each folder's cover from it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/scan/walk.hpp"
#include "core/netlib/backend.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/folder_memo.hpp"
#include "core/scanner/extract/network_file.hpp"
#include "core/scanner/upserts/artwork.hpp"

namespace larkspin {
class TaskHandle;
}

namespace larkspin::netlib {
class LiveNetworkSource;
}

namespace larkspin::netlib_scan {

// An image file of a listed folder.
struct CoverFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    bool operator==(const CoverFile&) const = default;
};

// What one walk of a share found; built by the walk, then only read.
struct NetworkWalk {
    std::shared_ptr<netlib::LiveNetworkSource> source;
    std::string source_id;
    // One location per accepted audio file, in the order found.
    std::vector<std::string> tracks;
    // Folders below the starting one whose listing failed (missing or refused),
    // by location.
    std::vector<scan::UnreadablePart> unreadable;
    // Listed size and time of every accepted audio file, by location.
    std::unordered_map<std::string, scanner::extract::ListedFacts> facts;
    // Image files of each folder (path inside the share), in listing order.
    std::unordered_map<std::string, std::vector<CoverFile>> covers;
    // The scan's once-per-folder cover memo.
    netlib::folder_memo::Memo cover_memo;
};

// What the walk of a folder came to: the listing (track locations for a share,
// paths for a local folder), with the network walk when it came from a share.
struct FolderWalkAnswer {
    scan::WalkOutcome outcome;
    std::shared_ptr<NetworkWalk> network;
};

inline constexpr std::string_view kNetworkShareFailed = "network share: ";
inline constexpr std::string_view kNotANetworkFolder = "not a network folder";
inline constexpr std::string_view kSourceNotAvailable = "this network source is not available";
inline constexpr std::string_view kNestedTooDeep = "the folder is nested too deep, or loops";
// Levels listed at most: the starting folder and 63 below it.
inline constexpr std::size_t kMaxWalkLevels = 64;
// Listings in flight at once within a level.
inline constexpr std::size_t kListingsInFlight = 4;
// A cover image larger than a local folder's would be taken is never fetched.
inline constexpr std::uint64_t kMaxCoverBytes = scanner::artwork::kMaxFolderImageBytes;

// Walks `location`: a network-library folder through its source (registered for
// the profile database at `database_path`), anything else by the local walk.
// Blocking: run it on a blocking worker.
FolderWalkAnswer walk_share_folder(std::string_view location, const std::filesystem::path& database_path,
                                   TaskHandle* task);

// The outcome of listing one level.
enum class LevelOutcome : std::uint8_t { Done, Cancelled };

// Lists the folders of one level, at most four at a time, taking each listing as
// it finishes; a missing or refused folder below the start is only recorded as
// unreadable, any other failure (and every failure of the start) ends the walk.
netlib::NetResult<LevelOutcome> walk_level(const std::vector<std::string>& level, NetworkWalk& walk,
                                           std::vector<std::string>& next, bool strict, TaskHandle* task);

// Sorts one folder's entries into the walk: sub-folders to enter, cover images,
// audio tracks with their listed facts.
void take_entries(std::string_view source_id, std::string_view folder, const std::vector<netlib::RemoteEntry>& entries,
                  std::vector<std::string>& next, NetworkWalk& walk);

// Removes the tracks that are music videos of other tracks (pairing by name,
// then a look at the file's boxes on the share), keeping the order of the rest;
// answers the number removed. Candidates met after cancellation stay tracks.
std::size_t drop_music_videos(NetworkWalk& walk, const TaskHandle* task);

// The folder's cover image (the preferred name among its images), when its
// listed size is between 1 byte and 32 MiB.
std::optional<CoverFile> folder_cover_entry(const NetworkWalk& walk, std::string_view folder);

// The cover entry of the folder holding the track at `track_uri`, when the track
// is on the walk's source.
std::optional<CoverFile> track_folder_cover(const NetworkWalk& walk, std::string_view track_uri);

// Reads the folder's cover from the share (after a stat confirms its listed
// size) and stores it in `artwork_folder`; none when there is none or it
// changed or cannot be read.
std::optional<scanner::ArtworkInput> load_folder_cover(const NetworkWalk& walk, std::string_view folder,
                                                       const std::filesystem::path& artwork_folder);

// The cover of a folder given as the memo names it (the source's address
// prefix and the folder path: "lsnet://nas/Rock", "lsnet://nas/" for the root),
// loaded from the share; the memo's computation.
std::optional<netlib::folder_memo::FolderResult> folder_memo_cover(const NetworkWalk& walk, std::string_view folder,
                                                                   const std::filesystem::path& artwork_folder);

// The extraction context of the walk's files: its listing, a prefetching reader
// over the share and the cover memo.
scanner::extract::ShareScanContext share_scan_context(const std::shared_ptr<NetworkWalk>& walk,
                                                      const std::filesystem::path& artwork_folder);

}  // namespace larkspin::netlib_scan
