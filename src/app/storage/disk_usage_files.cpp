/*
 * Sorts paths into databases, snapshots and archives by comparing file names, with file_name_of
 * first rejecting names that cannot be compared.
 */
#include "app/storage/disk_usage_files.hpp"

#include <optional>
#include <string>

#include "core/base/utf8_valid.hpp"

namespace larkspin::storage::disk_usage {

namespace {

constexpr std::size_t kShortestSnapshotName = 11;

std::optional<std::string> file_name_of(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !base::is_valid_utf8(name)) return std::nullopt;
    return name;
}

}  // namespace

bool is_database_file(const std::filesystem::path& path) {
    const auto name = file_name_of(path);
    // The "-" after the base name matters: "app.db-wal" matches, while "app.db.pre-3.bak" does
    // not, so a snapshot is not also counted as a database.
    return name && (*name == "app.db" || *name == "data.db" || name->starts_with("app.db-") ||
                    name->starts_with("data.db-"));
}

bool is_database_snapshot(const std::filesystem::path& path) {
    const auto name = file_name_of(path);
    return name && name->size() >= kShortestSnapshotName &&
           (name->starts_with("app.db.pre-") || name->starts_with("data.db.pre-")) && name->ends_with(".bak");
}

bool is_backup_archive(const std::filesystem::path& path) {
    // A path ending in a separator has an empty file name and gives false here.
    const auto name = file_name_of(path);
    return name && (name->ends_with(".larkspin") || name->ends_with(".larkspin.partial"));
}

}  // namespace larkspin::storage::disk_usage
