#pragma once
// Which files of the application-data folder the disk-usage report counts as
// databases, pre-migration database copies and backup archives. Only the last
// path component is looked at, byte for byte; nothing on disk is touched. A
// path without a file name, or one that is not UTF-8, matches nothing.
#include <filesystem>

namespace larkspin::storage::disk_usage {

// app.db, data.db and their "-wal", "-shm", "-journal" companions.
bool is_database_file(const std::filesystem::path& path);
// app.db.pre-<version>.bak, data.db.pre-<version>.bak.
bool is_database_snapshot(const std::filesystem::path& path);
// <name>.larkspin, and <name>.larkspin.partial while it is written.
bool is_backup_archive(const std::filesystem::path& path);

}  // namespace larkspin::storage::disk_usage
