#include "app/external_playback/files.hpp"

#include <algorithm>
#include <system_error>

#include "core/scanner/extract/indexable.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/extract/tagged_record.hpp"

namespace larkspin::external_playback {
namespace {

constexpr std::string_view kListSkippedFolder = ".larkspin";

// The walk's running totals, shared by the given paths of one listing.
struct ListingWalk {
    std::vector<std::filesystem::path> files;
    std::size_t visited = 0;

    bool full() const { return files.size() >= kMaxListedFiles || visited >= kMaxVisitedEntries; }

    void offer_file(const std::filesystem::path& file) {
        if (!full() && scanner::extract::is_indexable(file)) files.push_back(file);
    }

    void walk_folder(const std::filesystem::path& folder) {
        std::error_code ec;
        std::vector<std::filesystem::directory_entry> entries;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        // Byte order of the names, whatever order the file system lists them in.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        for (const auto& entry : entries) {
            if (full()) return;
            ++visited;
            std::error_code kind_ec;
            if (entry.is_symlink(kind_ec)) {
                // A link to a file plays; a link to a folder is not followed.
                if (entry.is_regular_file(kind_ec)) offer_file(entry.path());
                continue;
            }
            if (entry.is_directory(kind_ec)) {
                if (entry.path().filename() != kListSkippedFolder) walk_folder(entry.path());
            } else if (entry.is_regular_file(kind_ec)) {
                offer_file(entry.path());
            }
        }
    }
};

}  // namespace

std::vector<std::filesystem::path> list_audio_files(const std::vector<std::filesystem::path>& paths) {
    ListingWalk walk;
    for (const auto& path : paths) {
        if (walk.full()) break;
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (ec) continue;
        if (std::filesystem::is_directory(status)) walk.walk_folder(path);
        else if (std::filesystem::is_regular_file(status)) walk.offer_file(path);
    }
    return std::move(walk.files);
}

ExternalFileInfo read_file_track(const std::filesystem::path& file, const std::filesystem::path& artwork_folder) {
    ExternalFileInfo description;
    scanner::extract::ScanStats stats;
    auto read = scanner::extract::read_local_file(file, artwork_folder, stats);
    if (!read) {
        description.title = scanner::extract::title_from_file_name(file);
        return description;
    }
    description.title = std::move(read->title);
    description.artist = std::move(read->artist);
    description.duration_ms = read->duration_ms;
    description.gain.track_gain_db = read->rg_track_gain_db;
    description.gain.track_peak = read->rg_track_peak;
    description.gain.album_gain_db = read->rg_album_gain_db;
    description.gain.album_peak = read->rg_album_peak;
    if (read->artwork)
        description.cover_path = (artwork_folder / (read->artwork->hash + "." + read->artwork->format)).string();
    return description;
}

}  // namespace larkspin::external_playback
