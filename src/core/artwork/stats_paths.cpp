#include "core/artwork/stats_paths.hpp"

#include <utility>

namespace larkspin::artwork::stats {

namespace {

template <class Out, class Counts, class Row>
std::vector<Out> stats_with_paths(std::vector<Row> rows, const std::filesystem::path& folder) {
    std::vector<Out> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto paths = artwork_paths(row.artwork_hash, row.artwork_format, folder);
        out.push_back(Out{{std::move(static_cast<Counts&>(row))}, std::move(paths)});
    }
    return out;
}

}  // namespace

std::vector<TopAlbum> attach_artwork_paths(std::vector<TopAlbumRow> rows, const std::filesystem::path& folder) {
    return stats_with_paths<TopAlbum, TopAlbumCounts>(std::move(rows), folder);
}

std::vector<TopTrack> attach_artwork_paths(std::vector<TopTrackRow> rows, const std::filesystem::path& folder) {
    return stats_with_paths<TopTrack, TopTrackCounts>(std::move(rows), folder);
}

}  // namespace larkspin::artwork::stats
