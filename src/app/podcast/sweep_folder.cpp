/*
 * Compares a download folder with the stored rows in both directions. list_episode_files takes a
 * snapshot of names, clean_folder deletes leftovers from that snapshot, and rows_without_file
 * looks up each row's file. File-system errors shorten the results instead of being reported, and
 * nothing is remembered between calls.
 */
#include "app/podcast/sweep_folder.hpp"

#include <system_error>

#include "app/podcast/episode_files.hpp"

namespace larkspin::podcast::downloads {

namespace {

bool can_list(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    return !ec;
}

// Of an episode file name: the download's own temporary "<id>.part".
bool is_partial(std::string_view name) {
    // Everything after the first dot is compared, so "12.part" matches and "12.part.mp3" does not.
    // Without a dot, npos + 1 wraps to 0 and the whole name is compared.
    return name.substr(name.find('.') + 1) == podcast_files::kPartialExtension;
}

std::optional<std::int64_t> episode_of(std::string_view name) { return podcast_files::episode_id_from_file_name(name); }

}  // namespace

std::vector<std::string> list_episode_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        // A name that is no episode file is passed over; a failed read of the
        // directory stream itself cannot be read past, so the listing ends there.
        if (ec) break;
        auto name = it->path().filename().string();
        if (episode_of(name)) names.push_back(std::move(name));
    }
    return names;
}

CleanResult clean_folder(const std::filesystem::path& folder, const std::vector<std::string>& names,
                         const std::set<std::string>& recorded, const std::vector<DownloadRow>& rows,
                         const RunningDownload& running, bool check_rows) {
    CleanResult result;
    for (const auto& name : names) {
        const bool partial = is_partial(name);
        // A partial goes on even when a row records its name; only finished files are protected by
        // `recorded`.
        if (!partial && recorded.contains(name)) continue;
        const auto id = episode_of(name);
        if (id && running && running(*id)) continue;
        std::error_code ec;
        // A file that is already gone makes remove return false without an error, so it is not
        // counted either.
        if (!std::filesystem::remove(folder / name, ec) || ec) continue;
        ++(partial ? result.partial_files : result.orphan_files);
    }
    // In an unreadable folder every row would seem to have lost its file, and the caller would
    // forget them all.
    if (check_rows && can_list(folder)) result.rows_without_file = rows_without_file(rows, folder);
    return result;
}

std::vector<std::int64_t> rows_without_file(const std::vector<DownloadRow>& rows, const std::filesystem::path& folder) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, name] : rows) {
        if (!podcast_files::existing_episode_file(folder, name, id)) ids.push_back(id);
    }
    return ids;
}

}  // namespace larkspin::podcast::downloads
