/*
 * Brings dropped files into a library by copying them to the import folder and having that folder
 * scanned. The library and the folder overlap are checked first, so a refusal there leaves nothing
 * copied. After the copy, the scan callback uses the known library folder or registers the import
 * folder, and its summary decides whether analysis and an enrichment pass follow. The active
 * profile stays leased from the checks to the end.
 */
#include "app/library/libraries/drop.hpp"

#include <fmt/format.h>

#include "app/drop_import/lossy_text.hpp"
#include "app/drop_import/run_import.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/library/libraries/folder_overlap.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/scan/folder.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/repository/libraries.hpp"
#include "core/text/path_relate.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library {

namespace {

// Only an import that brought new tracks, and ran to its end, is followed by
// their analysis and an enrichment pass; copies the library already had change
// nothing for either.
void drop_start_follow_ups(const framework::AppHandle* app, const scan::ScanSummary& scanned, bool import_cancelled) {
    // Both follow-ups need the app handle, so a null one ends here as well.
    if (app == nullptr || scanned.added == 0 || scanned.cancelled || import_cancelled) return;
    analysis::spawn_background_analysis(app);
    enrichment::engine::spawn_pass(*app);
}

}  // namespace

// An equal folder returns at once and an inner folder fails at once, so whichever of them comes
// first in `folders` decides. A containing folder is only remembered, because a later entry may be
// equal or nearer.
tl::expected<std::optional<std::int64_t>, AppError> import_scan_folder(
    const std::filesystem::path& import_folder, const std::vector<std::pair<std::int64_t, std::string>>& folders) {
    const std::string target = import_folder.native();
    std::optional<std::int64_t> containing;
    std::size_t containing_depth = 0;
    for (const auto& [id, path] : folders) {
        switch (paths::relate(target, path)) {
            case paths::kSamePath:
                return id;
            case paths::kSecondInsideFirst:
                return tl::unexpected(AppError(AppError::FolderOverlap{FolderRelation::Contains, display_path(path)}));
            case paths::kFirstInsideSecond: {
                // For /music/new/drop, both /music and /music/new are containing folders; the
                // second has one component more and wins. The strict comparison keeps the earlier
                // of two with the same depth.
                const auto depth = paths::normalize(path).size();
                if (!containing || depth > containing_depth) {
                    containing = id;
                    containing_depth = depth;
                }
                break;
            }
            default:
                break;
        }
    }
    return containing;
}

tl::expected<drop_import::DropImportResult, AppError> import_dropped(
    const AppState& state, const framework::AppHandle* app, std::int64_t library_id,
    const std::vector<std::string>& dropped_paths, const std::optional<std::filesystem::path>& import_folder) {
    if (!import_folder) return tl::unexpected(AppError::other("no music folder to copy into"));
    if (dropped_paths.empty()) {
        drop_import::DropImportResult empty;
        empty.folder = drop_import::lossy_text(import_folder->native());
        return empty;
    }
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // These names refer into `active`, which must therefore outlive the scan callback that uses
    // them.
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const LibraryRepository repo(*leased);
    auto exists = repo.get_library(library_id);
    if (!exists) return tl::unexpected(AppError(std::move(exists.error())));
    if (!*exists)
        return tl::unexpected(AppError::other(fmt::format("library {} does not exist in active profile", library_id)));
    auto folders = list_folders(*leased);
    if (!folders) return tl::unexpected(std::move(folders.error()));
    // Called before the copy, so an import folder that holds a library folder is refused before
    // any file is written. Success with an empty optional means that the import folder still has
    // to be registered.
    auto known_folder = import_scan_folder(*import_folder, *folders);
    if (!known_folder) return tl::unexpected(std::move(known_folder.error()));

    std::vector<std::filesystem::path> dropped(dropped_paths.begin(), dropped_paths.end());
    std::vector<std::string> folder_paths;
    folder_paths.reserve(folders->size());
    for (const auto& folder : *folders) folder_paths.push_back(folder.second);
    // The copy runs as a blocking task; one that throws did not complete.
    auto imported =
        base::run_blocking_task([&] { return drop_import::run_import(app, dropped, *import_folder, folder_paths); });
    if (!imported) return tl::unexpected(AppError::other("drop import: " + imported.error()));
    auto& copied = *imported;

    // Carries the typed summary out of the callback, whose return value is only its JSON form. It
    // stays empty if no scan succeeded.
    std::optional<scan::ScanSummary> scanned;
    // Captures locals by reference, so it must not be kept or called after this function returns.
    const drop_import::ScanFolder scan_folder =
        [&](const std::filesystem::path& folder) -> tl::expected<wire::RawJson, AppError> {
        std::int64_t folder_id = 0;
        if (*known_folder) {
            folder_id = **known_folder;
        } else {
            // Registration waits until a scan is asked for, so a copy that throws adds no folder
            // row to the library.
            auto ensured = repo.ensure_folder(library_id, drop_import::lossy_text(folder.native()));
            if (!ensured) return tl::unexpected(AppError(std::move(ensured.error())));
            folder_id = *ensured;
        }
        auto summary = scan::folder::scan_folder_and_refresh(*leased, artwork_dir, folder_id, app, false);
        if (!summary) return tl::unexpected(std::move(summary.error()));
        scanned = *summary;
        return wire::RawJson{wire::to_json(*summary)};
    };
    auto report = drop_import::scan_imported(std::move(copied), *import_folder, scan_folder);
    if (!report) return tl::unexpected(std::move(report.error()));
    // Without a scan in the report, the library's time is not updated and no follow-up starts; the
    // report goes back as it is.
    if (!report->scan) return std::move(*report);
    if (auto touched = repo.touch(library_id, clock::now_ms()); !touched)
        return tl::unexpected(AppError(std::move(touched.error())));
    if (scanned) drop_start_follow_ups(app, *scanned, report->cancelled);
    return std::move(*report);
}

}  // namespace larkspin::library
