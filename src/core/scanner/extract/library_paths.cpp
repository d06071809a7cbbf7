/*
 * Picks the folder that relates best to a path by the number paths::relate gives, where lower is
 * closer. best_root_for compares the texts as they stand. closest_folder makes a second comparison
 * with resolved texts; resolve_folders prepares those once for the list, so only the path itself
 * is resolved on each call.
 */
#include "core/scanner/extract/library_paths.hpp"

#include <filesystem>
#include <system_error>

#include "core/text/path_relate.hpp"

namespace larkspin::scanner::library_paths {
namespace {

// Keeps the best folder seen so far.
void library_consider(std::optional<RootMatch>& best, std::string_view path, std::string_view folder) {
    const std::uint8_t relation = paths::relate(path, folder);
    if (relation == paths::kUnrelatedPaths) return;
    // The strict comparison keeps the first folder on a tie, not the deepest: for /m/a/x, both /m
    // and /m/a contain the path (relation 1), and the one listed first wins.
    if (!best || relation < best->relation) best = RootMatch{relation, std::string(folder)};
}

}  // namespace

std::optional<RootMatch> best_root_for(std::string_view path,
                                       std::span<const std::pair<std::int64_t, std::string>> folders) {
    std::optional<RootMatch> best;
    for (const auto& [id, folder] : folders) library_consider(best, path, folder);
    return best;
}

std::optional<RootMatch> best_root_for(std::string_view path, std::span<const std::string> folders,
                                       std::string_view extra_folder) {
    std::optional<RootMatch> best;
    for (const auto& folder : folders) library_consider(best, path, folder);
    library_consider(best, path, extra_folder);
    return best;
}

std::string resolved_path_text(std::string_view path) {
    const std::filesystem::path given{std::string(path)};
    if (!given.is_absolute()) return std::string(path);
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(given, ec);
    // A path the file system cannot resolve falls back to its given text, so one unreachable
    // folder does not fail the whole list.
    return ec ? std::string(path) : resolved.native();
}

ResolvedFolders resolve_folders(std::span<const std::string> folders) {
    ResolvedFolders out;
    out.given.assign(folders.begin(), folders.end());
    out.resolved.reserve(folders.size());
    for (const auto& folder : folders) out.resolved.push_back(resolved_path_text(folder));
    return out;
}

std::optional<FolderMatch> closest_folder(std::string_view path, const ResolvedFolders& folders) {
    std::optional<FolderMatch> best;
    const auto consider = [&best](std::string_view a, const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::uint8_t relation = paths::relate(a, texts[i]);
            if (relation == paths::kUnrelatedPaths) continue;
            // The index names the same folder in both passes because resolve_folders fills its two
            // lists in step; a list changed on one side alone would return the wrong folder.
            if (!best || relation < best->relation) best = FolderMatch{relation, i};
        }
    };
    consider(path, folders.given);
    consider(resolved_path_text(path), folders.resolved);
    return best;
}

}  // namespace larkspin::scanner::library_paths
