/*
 * Joins the albums of one title that share a folder into clusters, joins those further by year,
 * and copies out the clusters that qualify. Both joins depend on the order they meet albums in, so
 * the albums are sorted by id first. Clusters hold pointers into the prepared albums, so that
 * vector must not change or go away until the groups are copied.
 */
#include "core/scanner/upserts/compilation_groups.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/scanner/upserts/parent_folder.hpp"

namespace larkspin::scanner::album_artist {
namespace {

using GroupingTrackKey = std::pair<std::int64_t, std::int64_t>;  // (disc, track)
using GroupingFolder = std::vector<std::string>;

// An album with what the grouping compares, worked out once.
struct GroupingAlbum {
    AlbumRow row;
    // Numbered tracks only. As a set it counts a number repeated within one album once, so an
    // album does not collide with itself.
    std::set<GroupingTrackKey> keys;
    std::vector<GroupingFolder> folders;
    // Also stays true for an album without tracks.
    bool all_numbered = true;
};

// Albums joined so far, with the union of their keys. The members are borrowed, and lowest_id
// needs at least one.
struct GroupingCluster {
    std::vector<const GroupingAlbum*> members;
    std::set<GroupingTrackKey> keys;
    bool collision = false;

    // Keys are compared before they are inserted, or each would collide with itself. Adding (1,2),
    // (1,3) to (1,1), (1,2) sets `collision`, which later calls never clear; the keys are still
    // merged.
    void add(const GroupingAlbum& album) {
        for (const auto& key : album.keys) {
            if (keys.contains(key)) {
                collision = true;
                break;
            }
        }
        keys.insert(album.keys.begin(), album.keys.end());
        members.push_back(&album);
    }

    std::int64_t lowest_id() const {
        std::int64_t lowest = members.front()->row.id;
        for (const auto* m : members) lowest = std::min(lowest, m->row.id);
        return lowest;
    }

    bool touches(const GroupingAlbum& album) const {
        for (const auto* m : members) {
            for (const auto& folder : m->folders) {
                // Whole folders are compared, so an album in a subfolder does not touch one in its
                // parent.
                if (std::find(album.folders.begin(), album.folders.end(), folder) != album.folders.end()) return true;
            }
        }
        return false;
    }

    // The one year every member has, with every track numbered; none otherwise.
    std::optional<std::int64_t> shared_year_all_numbered() const {
        std::optional<std::int64_t> year;
        for (const auto* m : members) {
            if (!m->row.year || !m->all_numbered || (year && *year != *m->row.year)) return std::nullopt;
            year = m->row.year;
        }
        return year;
    }

    bool shares_key_with(const GroupingCluster& other) const {
        for (const auto& key : other.keys) {
            if (keys.contains(key)) return true;
        }
        return false;
    }

    // Albums without an artist are not counted: artists 4, 4 and none make 1.
    std::size_t distinct_artists() const {
        std::set<std::int64_t> artists;
        for (const auto* m : members) {
            if (m->row.artist_id) artists.insert(*m->row.artist_id);
        }
        return artists.size();
    }
};

GroupingAlbum grouping_album(AlbumRow row) {
    GroupingAlbum album;
    for (const auto& track : row.tracks) {
        if (track.has_track_number)
            album.keys.emplace(track.disc_number, track.track_number);
        else
            album.all_numbered = false;
        if (auto folder = upserts::parent_folder(track.file_path)) album.folders.push_back(std::move(*folder));
    }
    // Moved last, because the loop above reads the row's tracks.
    album.row = std::move(row);
    return album;
}

// An album joins every cluster it touches, so one pass is enough: with A in folder X and B in
// folder Y, an album with files in both turns {A} and {B} into one cluster of three.
std::vector<GroupingCluster> folder_clusters(const std::vector<GroupingAlbum>& albums) {
    std::vector<GroupingCluster> clusters;
    for (const auto& album : albums) {
        GroupingCluster joined;
        std::vector<GroupingCluster> apart;
        for (auto& cluster : clusters) {
            if (cluster.touches(album)) {
                // Goes through add so that keys are compared again: two clusters without a
                // collision may collide once joined.
                for (const auto* m : cluster.members) joined.add(*m);
            } else {
                apart.push_back(std::move(cluster));
            }
        }
        joined.add(album);
        apart.push_back(std::move(joined));
        clusters = std::move(apart);
    }
    // Joined clusters were put at the end, so the order by lowest id has to be restored before
    // merge_by_year takes the first match.
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const GroupingCluster& a, const GroupingCluster& b) { return a.lowest_id() < b.lowest_id(); });
    return clusters;
}

// Joins clusters of one year whose numbering fits together (discs of one release
// kept in separate folders).
std::vector<GroupingCluster> merge_by_year(std::vector<GroupingCluster> clusters) {
    std::vector<GroupingCluster> result;
    for (auto& cluster : clusters) {
        // A cluster with a collision gets no year and so stays by itself.
        const auto year = cluster.collision ? std::nullopt : cluster.shared_year_all_numbered();
        GroupingCluster* target = nullptr;
        if (year) {
            for (auto& candidate : result) {
                // Worked out anew each time, since a candidate grows as clusters join it. Keys
                // (1,1), (1,2) and (2,1), (2,2) of one year merge; if both discs are numbered 1,
                // they share (1,1) and stay apart.
                if (!candidate.collision && candidate.shared_year_all_numbered() == year &&
                    !candidate.shares_key_with(cluster)) {
                    target = &candidate;
                    break;
                }
            }
        }
        if (!target) {
            result.push_back(std::move(cluster));
            continue;
        }
        // `target` points into `result`, which has not grown since the search, so it is still
        // valid.
        for (const auto* m : cluster.members) target->add(*m);
    }
    return result;
}

}  // namespace

std::vector<std::vector<AlbumRow>> group_implicit_compilations(std::vector<AlbumRow> albums) {
    std::sort(albums.begin(), albums.end(), [](const AlbumRow& a, const AlbumRow& b) { return a.id < b.id; });
    std::vector<GroupingAlbum> prepared;
    prepared.reserve(albums.size());
    for (auto& row : albums) prepared.push_back(grouping_album(std::move(row)));

    std::vector<std::vector<AlbumRow>> groups;
    for (const auto& cluster : merge_by_year(folder_clusters(prepared))) {
        // Artists are counted after the merge by year, so discs with artists {1, 2} and {2, 3}
        // reach three together.
        if (cluster.collision || cluster.distinct_artists() < 3) continue;
        std::vector<AlbumRow> group;
        for (const auto* m : cluster.members) group.push_back(m->row);
        std::sort(group.begin(), group.end(), [](const AlbumRow& a, const AlbumRow& b) { return a.id < b.id; });
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace larkspin::scanner::album_artist
