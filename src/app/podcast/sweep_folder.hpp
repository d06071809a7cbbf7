#pragma once
// The file side of the download folder sweep: what an interrupted run leaves in
// a profile's download folder (half-written files, files no row names) and the
// rows whose file has gone. Blocking file-system calls; run them on the blocking
// pool.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::podcast::downloads {

// A downloaded episode's row: its id and stored file name.
using DownloadRow = std::pair<std::int64_t, std::string>;

struct CleanResult {
    std::uint32_t partial_files = 0;  // "<id>.part" files removed
    std::uint32_t orphan_files = 0;   // finished files no row names, removed
    std::vector<std::int64_t> rows_without_file;  // rows to forget, in row order
    bool operator==(const CleanResult&) const = default;
};

// The names of the folder's entries that are episode file names, in listing
// order; entries that cannot be read are skipped. A folder that cannot be read
// (or does not exist) gives none.
std::vector<std::string> list_episode_files(const std::filesystem::path& folder);

// Asked once per name, right before it is judged: whether the download of that
// episode is running now (its files are left alone).
using RunningDownload = std::function<bool(std::int64_t episode_id)>;

// Removes every listed name that is a partial, or that no row records, unless
// its episode's download runs; counts the removals that succeed. With
// `check_rows`, and only when the folder can be listed, also finds the rows
// whose file is not there.
CleanResult clean_folder(const std::filesystem::path& folder, const std::vector<std::string>& names,
                         const std::set<std::string>& recorded, const std::vector<DownloadRow>& rows,
                         const RunningDownload& running, bool check_rows);

// The ids of the rows whose file existing_episode_file does not find, in order.
std::vector<std::int64_t> rows_without_file(const std::vector<DownloadRow>& rows, const std::filesystem::path& folder);

}  // namespace larkspin::podcast::downloads
