/*
 * Turns dropped paths into a list of copies without writing anything. plan_import first compares
 * each path with the library folders and the import folder, and passes over the ones that overlap
 * them. A file becomes one entry with the lyrics found next to it; a folder is walked, and its
 * lyrics are held back until the walk ends, when they are matched by folder and stem to the audio
 * found. One Planner serves the whole import, so its entry and walk limits span all dropped paths,
 * and a Stop from it ends planning.
 */
#include "app/drop_import/plan.hpp"

#include <system_error>
#include <unordered_map>

#include "app/drop_import/extensions.hpp"
#include "app/drop_import/log_target.hpp"
#include "app/drop_import/lossy_text.hpp"
#include "app/drop_import/tree_walk.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_name_parts.hpp"
#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/extract/library_paths.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::drop_import {
namespace {

namespace fs = std::filesystem;

// The standard library has no hash for pairs, so the two hashes are mixed here. The mix is not
// symmetric, so swapping the two strings normally changes the result.
struct CompanionKeyHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const noexcept {
        const std::size_t a = std::hash<std::string>{}(key.first);
        return a ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

using CompanionTable = std::unordered_map<std::pair<std::string, std::string>, std::size_t, CompanionKeyHash>;

// The library folders and, last, the import folder, as given and as resolved on
// disk, so that a folder reached through a link or a bind of another spelling
// still counts as the same folder.
scanner::library_paths::ResolvedFolders plan_folders(std::span<const std::string> library_folders,
                                                     const fs::path& import_folder) {
    std::vector<std::string> folders(library_folders.begin(), library_folders.end());
    folders.push_back(import_folder.native());
    return scanner::library_paths::resolve_folders(folders);
}

// The closest relation of `dropped` to any library folder or the import folder.
std::optional<std::uint8_t> plan_relation(const fs::path& dropped,
                                          const scanner::library_paths::ResolvedFolders& folders) {
    const auto match = scanner::library_paths::closest_folder(dropped.native(), folders);
    if (!match) return std::nullopt;
    return match->relation;
}

bool plan_is_regular_file(const fs::path& path) {
    std::error_code ec;
    // The status of the link itself is asked, so a linked lyrics file is no companion; a failed
    // lookup also answers false.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// What planning one dropped path decided about going on.
enum class PlanStep { Continue, Stop };

// Holds references to the import folder and the cancel callback, so both must outlive it.
class Planner {
public:
    Planner(const fs::path& import_folder, const IsCancelled& is_cancelled)
        : import_folder_(import_folder), is_cancelled_(is_cancelled) {}

    DropPlan& plan() { return plan_; }

    PlanStep plan_file(const fs::path& path) {
        if (plan_.entries.size() >= kMaxPlannedEntries) {
            plan_.truncated = true;
            return PlanStep::Stop;
        }
        const auto name = dropped_name(path);
        if (!name) return PlanStep::Continue;
        DropPlanEntry entry{path, import_folder_ / *name, {}};
        // For Song.flac this looks for Song.lrc, then Song.ttml, by exact name, without listing
        // the folder.
        for (const auto extension : kLyricsExtensions) {
            auto sibling = path;
            sibling.replace_extension(extension);
            if (plan_is_regular_file(sibling)) entry.companions.push_back(std::move(sibling));
        }
        plan_.entries.push_back(std::move(entry));
        return PlanStep::Continue;
    }

    PlanStep plan_folder(const fs::path& folder) {
        const auto name = dropped_name(folder);
        const fs::path root = import_folder_ / (name ? *name : fs::path(kNamelessFolderName));
        CompanionTable keys;
        std::vector<WalkEntry> deferred_lyrics;
        PlanStep outcome = PlanStep::Continue;

        walk_tree(folder, [&](const WalkEntry& entry) {
            ++walked_;
            // The callback is asked only at entries 256, 512 and so on, and the count runs on from
            // one dropped folder to the next.
            if (walked_ % kWalkCancelPollInterval == 0 && is_cancelled_ && is_cancelled_()) {
                plan_.cancelled = true;
                outcome = PlanStep::Stop;
                return WalkStep::Stop;
            }
            // The entry that takes the count to 200,000 stops the walk and is not planned.
            if (walked_ > kMaxWalkedEntries || plan_.entries.size() >= kMaxPlannedEntries) {
                plan_.truncated = true;
                outcome = PlanStep::Stop;
                return WalkStep::Stop;
            }
            visit_walked(entry, root, keys, deferred_lyrics);
            return WalkStep::Continue;
        });
        // Lyrics met before planning stopped are neither attached nor planned.
        if (outcome == PlanStep::Stop) return outcome;

        // Matching waits until here because a walk may meet Song.lrc before Song.flac. Lyrics
        // without an audio file of their folder and stem get an entry of their own, so they are
        // still copied.
        for (auto& lyrics : deferred_lyrics) {
            if (auto key = companion_key(lyrics.path)) {
                if (auto found = keys.find(*key); found != keys.end()) {
                    plan_.entries[found->second].companions.push_back(std::move(lyrics.path));
                    continue;
                }
            }
            plan_.entries.push_back(DropPlanEntry{lyrics.path, root / lyrics.relative, {}});
        }
        return outcome;
    }

private:
    void visit_walked(const WalkEntry& entry, const fs::path& root, CompanionTable& keys,
                      std::vector<WalkEntry>& deferred_lyrics) {
        switch (entry.kind) {
            case WalkEntryKind::Error:
                log::warn(kLogTarget, "drop import: could not read an entry", {{"err", entry.error}});
                ++plan_.errors;
                return;
            case WalkEntryKind::RegularFile:
                break;
            default:
                // Folders are walked into, links are never followed, and special
                // files (pipes, devices) are no music to copy.
                return;
        }
        if (has_extension_in(entry.path, kLyricsExtensions)) {
            if (has_text_name(entry)) deferred_lyrics.push_back(entry);
        } else if (scanner::extract::is_indexable(entry.path)) {
            // Must come before the key is stored: the index kept is that of the entry about to be
            // added, and after a refusal it would point to whatever file is added next.
            if (!has_text_name(entry)) return;
            // An index stays valid while entries grows, where a pointer might not. With Song.flac
            // and Song.mp3 in one folder, the one walked last keeps the key and gets the lyrics.
            if (auto key = companion_key(entry.path)) keys.insert_or_assign(std::move(*key), plan_.entries.size());
            plan_.entries.push_back(DropPlanEntry{entry.path, root / entry.relative, {}});
        } else if (has_extension_in(entry.path, kImageExtensions)) {
            if (has_text_name(entry)) plan_.entries.push_back(DropPlanEntry{entry.path, root / entry.relative, {}});
        }
    }

    // The scan of the import folder could not store a copy whose path is not
    // UTF-8, so such a file is refused here, before anything is copied.
    bool has_text_name(const WalkEntry& entry) {
        if (scanner::extract::has_text_path(entry.relative)) return true;
        log::warn(kLogTarget, "drop import: file left out",
                  {{"error", scanner::extract::refused_name_error(entry.path)}});
        ++plan_.errors;
        return false;
    }

    const fs::path& import_folder_;
    const IsCancelled& is_cancelled_;
    DropPlan plan_;
    std::uint64_t walked_ = 0;  // over every dropped folder of the import
};

}  // namespace

// /music/Album/ yields Album, as the empty part after the last slash is skipped; /music/Album/..
// yields none.
std::optional<fs::path> dropped_name(const fs::path& path) {
    std::optional<fs::path> last;
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
}

// /music/SONG.lrc gives the pair /music and song. The folder keeps its case; only the stem is
// compared without it.
std::optional<std::pair<std::string, std::string>> companion_key(const fs::path& path) {
    const fs::path parent = path.parent_path();
    const fs::path stem = path.filename().stem();
    if (parent.empty() || stem.empty()) return std::nullopt;
    return std::pair{lossy_text(parent.native()), scanner::extract::lower_case(lossy_text(stem.native()))};
}

DropPlan plan_import(std::span<const fs::path> dropped, const fs::path& import_folder,
                     std::span<const std::string> library_folders, const IsCancelled& is_cancelled) {
    const auto folders = plan_folders(library_folders, import_folder);
    Planner planner(import_folder, is_cancelled);
    DropPlan& plan = planner.plan();
    for (const auto& path : dropped) {
        if (is_cancelled && is_cancelled()) {
            plan.cancelled = true;
            break;
        }
        if (const auto relation = plan_relation(path, folders)) {
            // A folder that holds the import folder would be copied into itself, so it is refused
            // rather than planned.
            if (*relation == paths::kSecondInsideFirst)
                ++plan.refused;
            else
                ++plan.in_library;
            continue;
        }
        std::error_code ec;
        // This follows a link that was itself dropped, unlike the walk inside folders. Paths of
        // other kinds leave step at Continue and are passed over.
        const auto status = fs::status(path, ec);
        PlanStep step = PlanStep::Continue;
        if (fs::is_directory(status)) {
            step = planner.plan_folder(path);
        } else if (fs::is_regular_file(status) && scanner::extract::is_indexable(path)) {
            step = planner.plan_file(path);
        }
        if (step == PlanStep::Stop) break;
    }
    // plan refers to the planner's member, so without the move the whole list would be copied.
    return std::move(plan);
}

}  // namespace larkspin::drop_import
