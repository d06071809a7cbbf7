#include "core/scanner/extract/library_paths.hpp"

#include "core/text/path_relate.hpp"

namespace larkspin::scanner::library_paths {
namespace {

// Keeps the best folder seen so far.
void library_consider(std::optional<RootMatch>& best, std::string_view path, std::string_view folder) {
    const std::uint8_t relation = paths::relate(path, folder);
    if (relation == paths::kUnrelatedPaths) return;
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

}  // namespace larkspin::scanner::library_paths
