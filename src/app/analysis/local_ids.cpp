/*
 * Walks the track list once and keeps the ids whose path resolves to a local file, in input order
 * and with any duplicates.
 */
#include "app/analysis/local_ids.hpp"

namespace larkspin::analysis {

std::vector<std::int64_t> locally_available_ids(const std::vector<std::pair<std::int64_t, std::string>>& tracks,
                                                const netlib::CachedFileLookup& cached_file) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, path] : tracks) {
        if (netlib::local_path_for(path, cached_file)) ids.push_back(id);
    }
    return ids;
}

}  // namespace larkspin::analysis
