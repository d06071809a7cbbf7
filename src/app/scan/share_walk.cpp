/*
 * Lists a folder on a network share level by level and serves the scan with what the listings
 * held. walk_share_folder starts a NetworkWalk, walk_level lists one level's folders concurrently,
 * and take_entries sorts their entries into tracks, facts, cover images and folders for the next
 * level. Once the last level is done, drop_music_videos takes clips out of the tracks. The same
 * walk object then backs the cover lookups and the context built by share_scan_context.
 */
#include "app/scan/share_walk.hpp"

#include <algorithm>
#include <array>

#include "app/netlib/concurrent_listings.hpp"
#include "core/artwork/folder_cover.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/network_reader.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/clips/pairing.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/scanner/extract/artwork.hpp"

namespace larkspin::netlib_scan {
namespace {

constexpr std::string_view kShareWalkLogTarget = "larkspin_lib::netlib::scan";

// Folders a walk never enters, compared exactly.
constexpr std::array<std::string_view, 5> kNeverEntered = {"@eaDir", "#recycle", ".Trashes", ".larkspin",
                                                           ".AppleDouble"};
constexpr std::array<std::string_view, 11> kWalkedAudio = {"mp3", "wav", "aif",  "aiff", "flac", "ogg",
                                                           "oga", "opus", "m4a", "mp4",  "aac"};

template <std::size_t N>
bool share_walk_holds(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The share's root is the empty path, so its child "Music" stays "Music" and gains no leading
// slash; below it, "Music" and "a.mp3" give "Music/a.mp3".
std::string child_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string child;
    child.reserve(folder.size() + 1 + name.size());
    child.append(folder).append("/").append(name);
    return child;
}

scan::WalkOutcome share_walk_failed(const netlib::NetError& error) {
    return {scan::WalkOutcome::Failed{std::string(kNetworkShareFailed) + error.display()}};
}

scan::WalkOutcome share_walk_failed(std::string_view message) {
    return {scan::WalkOutcome::Failed{std::string(kNetworkShareFailed) + std::string(message)}};
}

bool share_walk_cancelled(const TaskHandle* task) { return task != nullptr && task->is_cancelled(); }

void report_listing(TaskHandle* task, const NetworkWalk& walk, const std::string& folder) {
    if (task == nullptr) return;
    // How many tracks there will be is unknown until the last level is listed, so the total stays
    // 0.
    task->set_progress(walk.tracks.size(), 0);
    const std::string& name = walk.source->name();
    TaskHandle::set_detail_text(task, name.empty() ? folder : name + "/" + folder);
}

}  // namespace

void take_entries(std::string_view source_id, std::string_view folder, const std::vector<netlib::RemoteEntry>& entries,
                  std::vector<std::string>& next, NetworkWalk& walk) {
    for (const auto& entry : entries) {
        // A name with a slash would place the entry in a folder other than the one listed, so it
        // is dropped along with empty and unsafe names.
        if (entry.name.empty() || !netlib_uri::is_safe_path(entry.name) || entry.name.find('/') != std::string::npos)
            continue;
        std::string child = child_path(folder, entry.name);
        if (entry.is_dir) {
            if (!share_walk_holds(kNeverEntered, entry.name)) next.push_back(std::move(child));
            continue;
        }
        const auto extension = scanner::paths::lowercase_extension(std::filesystem::path(entry.name));
        if (!extension) continue;
        if (scanner::artwork::is_cover_image_extension(*extension)) {
            walk.covers[std::string(folder)].push_back({entry.name, entry.size, entry.modified_ms});
            continue;
        }
        // Resource forks that macOS leaves beside the real files.
        if (entry.name.starts_with("._")) continue;
        if (!share_walk_holds(kWalkedAudio, *extension)) continue;
        auto uri = netlib_uri::build(source_id, child);
        if (!uri) continue;
        // Must come before the push below, which moves the URI away. drop_music_videos later finds
        // a track's size here under the same URI.
        walk.facts[*uri] = {entry.size, entry.modified_ms};
        walk.tracks.push_back(std::move(*uri));
    }
}

netlib::NetResult<LevelOutcome> walk_level(const std::vector<std::string>& level, NetworkWalk& walk,
                                           std::vector<std::string>& next, bool strict, TaskHandle* task) {
    std::optional<netlib::NetError> failure;
    bool cancelled = false;
    // Returning false from the callback asks the listing to stop. The callback changes next, walk
    // and the two locals without a lock, so it depends on being called for one folder at a time.
    netlib::list_folders_concurrently(
        walk.source, level, kListingsInFlight,
        [&](const std::string& folder, netlib::NetResult<std::vector<netlib::RemoteEntry>> entries) {
            if (share_walk_cancelled(task)) {
                cancelled = true;
                return false;
            }
            if (entries) {
                take_entries(walk.source_id, folder, *entries, next, walk);
            } else {
                const auto kind = entries.error().kind;
                // A folder that is not found or refuses access costs just its own part of the
                // tree. Other errors end the walk, since a list cut short could pass for a
                // complete one. On the strict first level nothing is skipped: without the starting
                // folder there is nothing to list.
                const bool skippable = kind == netlib::NetError::Kind::NotFound || kind == netlib::NetError::Kind::Auth;
                if (strict || !skippable) {
                    failure = std::move(entries.error());
                    return false;
                }
                if (auto uri = netlib_uri::build(walk.source_id, folder))
                    walk.unreadable.push_back(scan::UnreadablePart{std::move(*uri), entries.error().display()});
            }
            report_listing(task, walk, folder);
            return true;
        });
    if (failure) return tl::unexpected(std::move(*failure));
    return cancelled ? LevelOutcome::Cancelled : LevelOutcome::Done;
}

std::size_t drop_music_videos(NetworkWalk& walk, const TaskHandle* task) {
    scanner::clips::ClipSet videos;
    // The set filled here holds positions in walk.tracks, so the list must keep its order and
    // length until the loop below has used them. Sizes come from the facts, and file contents are
    // read through the share's source.
    scanner::clips::confirm_network_clips(
        walk.tracks, scanner::clips::clip_candidates(walk.tracks),
        [&walk](const std::string& uri) -> std::optional<std::uint64_t> {
            const auto found = walk.facts.find(uri);
            if (found == walk.facts.end()) return std::nullopt;
            return found->second.size;
        },
        [&walk](std::string_view rel_path, std::uint64_t size) -> std::unique_ptr<media::ReadSeek> {
            return std::make_unique<netlib::NetworkReader>(walk.source, std::string(rel_path), size);
        },
        [task] { return share_walk_cancelled(task); }, videos);
    if (videos.empty()) return 0;
    std::vector<std::string> kept;
    kept.reserve(walk.tracks.size() - videos.size());
    for (std::size_t i = 0; i < walk.tracks.size(); ++i)
        if (!videos.contains(i)) kept.push_back(std::move(walk.tracks[i]));
    // The facts of dropped videos stay behind, so a fact is no proof that its URI is still a
    // track.
    walk.tracks = std::move(kept);
    return videos.size();
}

FolderWalkAnswer walk_share_folder(std::string_view location, const std::filesystem::path& database_path,
                                   TaskHandle* task) {
    if (!netlib_uri::is_network_uri(location)) return {scan::walk::walk_folder(std::filesystem::path(location), task), {}};
    const auto parsed = netlib_uri::parse(location);
    if (!parsed) return {share_walk_failed(kNotANetworkFolder), {}};
    auto source = netlib::sources::get_for_database(database_path, parsed->source_id);
    if (!source) return {share_walk_failed(kSourceNotAvailable), {}};

    auto walk = std::make_shared<NetworkWalk>();
    walk->source = std::move(source);
    walk->source_id = std::string(parsed->source_id);
    std::vector<std::string> next = {std::string(parsed->path)};
    bool strict = true;
    for (std::size_t level = 0; !next.empty() && level < kMaxWalkLevels; ++level) {
        // The exchange leaves next empty for walk_level to fill while folders is being listed.
        // Starting at "Music" with "Music/A/B" inside, the levels are "Music", then "Music/A",
        // then "Music/A/B", after which next stays empty and the loop ends.
        const std::vector<std::string> folders = std::exchange(next, {});
        auto listed = walk_level(folders, *walk, next, strict, task);
        if (!listed) return {share_walk_failed(listed.error()), {}};
        if (*listed == LevelOutcome::Cancelled) return {{scan::WalkOutcome::Cancelled{}}, {}};
        strict = false;
    }
    // Folders still waiting mean the level limit ended the loop. The walk fails instead of
    // answering with a partial list.
    if (!next.empty()) return {share_walk_failed(kNestedTooDeep), {}};

    const std::size_t removed = drop_music_videos(*walk, task);
    // A cancelled check may have confirmed just some of the clips, so the list is given up rather
    // than passed on with videos in it.
    if (share_walk_cancelled(task)) return {{scan::WalkOutcome::Cancelled{}}, {}};
    if (removed > 0)
        log::debug(kShareWalkLogTarget, "music videos on a share left out of the walk as clips",
                   {{"clips", static_cast<std::uint64_t>(removed)}});
    scan::WalkOutcome::Listed listed;
    // Copied, not moved: the walk returned beside the list keeps its own tracks.
    listed.audio_files.assign(walk->tracks.begin(), walk->tracks.end());
    return {{std::move(listed)}, std::move(walk)};
}

std::optional<CoverFile> folder_cover_entry(const NetworkWalk& walk, std::string_view folder) {
    const auto found = walk.covers.find(std::string(folder));
    if (found == walk.covers.end()) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(found->second.size());
    for (const auto& image : found->second) names.push_back(image.name);
    const auto chosen = artwork::pick_folder_cover(names);
    if (!chosen) return std::nullopt;
    // names keeps the order of the folder's images, so a position in one is valid in the other.
    const auto at = std::find(names.begin(), names.end(), *chosen);
    const CoverFile& cover = found->second[static_cast<std::size_t>(at - names.begin())];
    // The choice is made by name alone and the size is checked afterwards: an empty or oversized
    // pick gives no cover, even when another image in the folder would fit.
    if (cover.size < 1 || cover.size > kMaxCoverBytes) return std::nullopt;
    return cover;
}

std::optional<CoverFile> track_folder_cover(const NetworkWalk& walk, std::string_view track_uri) {
    const auto parsed = netlib_uri::parse(track_uri);
    // The covers are keyed by path without the source, so a track of another share with the same
    // path would otherwise get this share's picture.
    if (!parsed || parsed->source_id != walk.source_id) return std::nullopt;
    return folder_cover_entry(walk, netlib_uri::parent(parsed->path));
}

std::optional<scanner::ArtworkInput> load_folder_cover(const NetworkWalk& walk, std::string_view folder,
                                                       const std::filesystem::path& artwork_folder) {
    const auto entry = folder_cover_entry(walk, folder);
    if (!entry) return std::nullopt;
    const std::string path = child_path(folder, entry->name);
    // The image may have changed since the walk listed it.
    const auto now = netlib::stat_blocking(walk.source, path);
    if (!now || now->size != entry->size) return std::nullopt;
    // folder_cover_entry has limited the size to between 1 and kMaxCoverBytes, which bounds this
    // read. A short read is refused below, so a truncated image is not stored.
    auto bytes = netlib::read_range_blocking(walk.source, path, 0, entry->size);
    if (!bytes || bytes->size() != entry->size) return std::nullopt;
    const auto extension = scanner::paths::lowercase_extension(std::filesystem::path(entry->name));
    // Keeps the file's own spelling, so "Front.JPG" passes on "JPG". The substr below is reached
    // only when an extension exists: on an empty text, substr(1) would throw.
    const std::string own = std::filesystem::path(entry->name).extension().string();
    return scanner::artwork::save_folder_cover(*bytes, extension ? std::optional<std::string>(own.substr(1)) : std::nullopt,
                                               artwork_folder);
}

std::optional<netlib::folder_memo::FolderResult> folder_memo_cover(const NetworkWalk& walk, std::string_view folder,
                                                                   const std::filesystem::path& artwork_folder) {
    const auto parsed = netlib_uri::parse(folder);
    if (!parsed) return std::nullopt;
    auto stored = load_folder_cover(walk, parsed->path, artwork_folder);
    if (!stored) return std::nullopt;
    return netlib::folder_memo::FolderResult{stored->hash, stored->format, false};
}

scanner::extract::ShareScanContext share_scan_context(const std::shared_ptr<NetworkWalk>& walk,
                                                      const std::filesystem::path& artwork_folder) {
    scanner::extract::ShareScanContext context;
    // The context points into the walk without owning it: listing, folder_memo and the
    // folder_cover callback all need the walk to outlive them. open_reader holds its own copy of
    // the source instead.
    context.listing = &walk->facts;
    context.folder_memo = &walk->cover_memo;
    context.open_reader = [source = walk->source](std::string_view locator, std::uint64_t size)
        -> tl::expected<std::unique_ptr<media::ReadSeek>, std::string> {
        const auto parsed = netlib_uri::parse(locator);
        if (!parsed) return tl::unexpected(std::string(scanner::extract::kNotALocator));
        auto reader = netlib::open_prefetched(source, std::string(parsed->path), size);
        if (!reader) return tl::unexpected(reader.error().display());
        return std::unique_ptr<media::ReadSeek>(std::move(*reader));
    };
    context.folder_cover = [walk = walk.get(), artwork_folder](std::string_view folder) {
        return folder_memo_cover(*walk, folder, artwork_folder);
    };
    return context;
}

}  // namespace larkspin::netlib_scan
