#pragma once
// The targets of the exports being written (profile archives, playlists,
// statistics, subscription lists, lyrics, pictures), kept in a small record in
// the data folder: an export writes into a partial beside a target the user
// chose, anywhere on disk, so after a kill only this record tells the next start
// where an unfinished partial may lie. Blocking file I/O; any thread (one lock
// in the process guards the record).
#include <filesystem>
#include <string_view>
#include <vector>

namespace larkspin::storage {

// The record's file name in the data folder: a JSON array of target paths.
inline constexpr std::string_view kPendingExportsRecord = "pending-exports.json";

// Notes `target` in the record of `data_root` for the guard's life and takes the
// note back when dropped. A record that cannot be written is logged at warning;
// the export goes on without it.
class PendingExport {
public:
    PendingExport(std::filesystem::path data_root, std::filesystem::path target);
    ~PendingExport();
    PendingExport(const PendingExport&) = delete;
    PendingExport& operator=(const PendingExport&) = delete;

private:
    std::filesystem::path data_root_;
    std::filesystem::path target_;
};

// The targets of exports that never finished, read from the record, which is
// then removed. None when there is no record or it cannot be read (logged).
// Called at start-up, before any export can begin.
std::vector<std::filesystem::path> take_unfinished_exports(const std::filesystem::path& data_root);

}  // namespace larkspin::storage
