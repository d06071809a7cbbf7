#include "app/library/services/replace/interrupted_replacement.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/db/profile_meta.hpp"
#include "app/library/services/replace/stage_files.hpp"
#include "core/base/regular_file.hpp"
#include "core/db/single_value.hpp"
#include "core/db/sqlite.hpp"
#include "core/io/no_replace_rename.hpp"
#include "core/io/trash.hpp"
#include "core/logging/log.hpp"

namespace larkspin::library::replace {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecoveryLogTarget = "larkspin::library::replace";
constexpr std::size_t kUuidSize = 36;
constexpr std::string_view kRowsOnPathSql = "SELECT count(*) FROM track WHERE file_path = ?";
// The rows whose path begins with the old path's stem and a dot: the new file
// has the old one's stem and its own extension.
constexpr std::string_view kRowsOnStemSql =
    "SELECT file_path FROM track WHERE substr(file_path, 1, length(?1)) = ?1 OR file_path = ?2";
// Only a row that the replacement pointed at the new path and that no scan has
// read since (a relinked row is marked changed on disk).
constexpr std::string_view kPointBackSql =
    "UPDATE track SET file_path = ?1, file_modified = 0 WHERE file_path = ?2 AND file_modified = 0";
constexpr std::string_view kBusyTimeoutSql = "PRAGMA busy_timeout = 5000";

// One replacement's staging, as its names show it.
struct Staged {
    fs::path aside;                 // the old file, put aside
    fs::path old_path;              // where it was
    std::optional<fs::path> copy;   // the new file's copy, when it still waits
    std::optional<fs::path> destination;  // where the copy was to go, known from the copy's extension
};

bool stands(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Changed before `began`: a rename changes the time of the entry's inode, so a
// file put aside by a replacement of this run is never taken for a leftover.
bool changed_before(const fs::path& path, fs::file_time_type began) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const auto since_epoch = std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec);
    const auto changed =
        std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_epoch));
    return changed < began;
}

// "<uuid>-<name>": the UUID, when `name` has that form.
std::optional<std::string> aside_uuid(std::string_view name) {
    if (name.size() <= kUuidSize + 1 || name[kUuidSize] != '-') return std::nullopt;
    if (!profile_meta::is_uuid_v4(name.substr(0, kUuidSize))) return std::nullopt;
    return std::string(name.substr(0, kUuidSize));
}

// "<uuid>.<extension>": the UUID and the extension (maybe empty).
std::optional<std::pair<std::string, std::string>> copy_parts(std::string_view name) {
    if (name.size() < kUuidSize + 1 || name[kUuidSize] != '.') return std::nullopt;
    if (!profile_meta::is_uuid_v4(name.substr(0, kUuidSize))) return std::nullopt;
    const std::string_view ext = name.substr(kUuidSize + 1);
    if (ext.find('.') != std::string_view::npos) return std::nullopt;
    return std::pair{std::string(name.substr(0, kUuidSize)), std::string(ext)};
}

std::vector<fs::path> regular_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (base::is_regular_file_itself(it->path())) files.push_back(it->path());
    return files;
}

// The open profile databases; one that cannot be opened is passed over.
std::vector<std::unique_ptr<db::SqliteConnection>> open_all(const std::vector<fs::path>& databases) {
    std::vector<std::unique_ptr<db::SqliteConnection>> open;
    for (const auto& database : databases) {
        auto conn = db::SqliteConnection::open_existing(database);
        if (!conn) {
            log::warn(kRecoveryLogTarget, "a profile database could not be read for an interrupted replacement",
                      {{"path", database.string()}, {"err", conn.error().message}});
            continue;
        }
        (void)(*conn)->exec(kBusyTimeoutSql);
        open.push_back(std::move(*conn));
    }
    return open;
}

// What the profiles' rows show of one old path.
struct RowState {
    bool on_old = false;       // some profile's row names the old path
    bool moved_on = false;     // some profile has no row on the old path and one on a new file that stands
};

// Whether a profile's row names another file of the old path's stem (the new
// file keeps the stem and takes its own extension) that stands on the disk.
bool row_on_new_file(db::SqliteConnection& conn, const fs::path& old_path) {
    fs::path stem_path = old_path;
    stem_path.replace_extension();
    const std::string prefix = stem_path.string() + ".";
    auto stmt = conn.bound(kRowsOnStemSql, prefix, stem_path.string());
    if (!stmt) return false;
    std::vector<std::string> paths;
    if (!db::append_text_column(**stmt, paths)) return false;
    for (const auto& path : paths) {
        const std::string_view rest = std::string_view(path).substr(std::min(path.size(), prefix.size()));
        const bool sibling = path == stem_path.string() || rest.find_first_of("./") == std::string_view::npos;
        if (sibling && fs::path(path) != old_path && stands(path)) return true;
    }
    return false;
}

RowState rows_of(const std::vector<std::unique_ptr<db::SqliteConnection>>& conns, const fs::path& old_path) {
    RowState state;
    for (const auto& conn : conns) {
        auto counted = db::int64_column(*conn, kRowsOnPathSql, old_path.string());
        const bool on_old = counted && !counted->empty() && counted->front() > 0;
        state.on_old = state.on_old || on_old;
        if (!on_old && row_on_new_file(*conn, old_path)) state.moved_on = true;
    }
    return state;
}

// The row the replacement pointed at the new path, which never got its file.
void point_back(const std::vector<std::unique_ptr<db::SqliteConnection>>& conns, const Staged& staged) {
    if (!staged.destination || *staged.destination == staged.old_path || stands(*staged.destination)) return;
    for (const auto& conn : conns) {
        if (auto done = conn->execute(kPointBackSql, staged.old_path.string(), staged.destination->string()); !done)
            log::warn(kRecoveryLogTarget, "an interrupted replacement's track could not be pointed back",
                      {{"path", staged.old_path.string()}, {"err", done.error().message}});
    }
}

void keep_aside(const Staged& staged, const std::string& why) {
    log::warn(kRecoveryLogTarget, "an interrupted replacement's old file is kept aside",
              {{"path", staged.aside.string()}, {"old_path", staged.old_path.string()}, {"err", why}});
}

void remove_copy(const fs::path& copy) {
    std::error_code ec;
    fs::remove(copy, ec);
    if (ec) {
        log::warn(kRecoveryLogTarget, "the copy of an interrupted replacement could not be removed",
                  {{"path", copy.string()}, {"err", ec.message()}});
        return;
    }
    log::info(kRecoveryLogTarget, "removed the copy of an interrupted replacement", {{"path", copy.string()}});
}

void put_back(const Staged& staged) {
    if (stands(staged.old_path)) return keep_aside(staged, "the old path is taken");
    if (auto moved = io::rename_no_replace(staged.aside, staged.old_path); !moved)
        return keep_aside(staged, moved.error().message());
    log::info(kRecoveryLogTarget, "undid an interrupted replacement; the old file is back in place",
              {{"path", staged.old_path.string()}});
}

void send_to_trash(const Staged& staged) {
    if (auto trashed = trash::move_to_recycle_bin(staged.aside); !trashed) return keep_aside(staged, trashed.error());
    log::info(kRecoveryLogTarget, "finished an interrupted replacement; the old file went to the recycle bin",
              {{"path", staged.aside.string()}, {"old_path", staged.old_path.string()}});
}

void settle(const Staged& staged, const std::vector<std::unique_ptr<db::SqliteConnection>>& conns) {
    if (staged.copy) {
        // The new file never reached its place: the replacement is undone.
        remove_copy(*staged.copy);
        point_back(conns, staged);
        return put_back(staged);
    }
    const RowState rows = rows_of(conns, staged.old_path);
    // A profile's track moved on to the new file, which stands: the replacement
    // stands too.
    if (rows.moved_on) return send_to_trash(staged);
    const bool old_taken = stands(staged.old_path);
    if (rows.on_old && !old_taken) return put_back(staged);
    // The row on the old path and a file there: the new file of the same
    // extension took the old one's name.
    if (rows.on_old) return send_to_trash(staged);
    // No track names either file (an old file that a finished replacement had
    // to keep aside, whose track is gone since): it stays where the user was told.
    log::info(kRecoveryLogTarget, "an old file kept aside by a replacement stays; no track names it",
              {{"path", staged.aside.string()}});
}

// An empty work folder goes when this emptied it or it was empty before the
// start; one made since is a replacement's of this run, about to be used.
void remove_if_empty(const fs::path& folder, bool emptied_here, fs::file_time_type began) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)) || !fs::is_empty(folder, ec) || ec) return;
    if (emptied_here || changed_before(folder, began)) fs::remove(folder, ec);
}

}  // namespace

void settle_interrupted_replacements(const fs::path& staging_root, const std::vector<fs::path>& databases,
                                     fs::file_time_type began) {
    const fs::path replaced = staging_root / kReplacedFolder;
    const fs::path replacing = staging_root / kReplacingFolder;
    const fs::path folder = staging_root.parent_path();

    std::vector<Staged> found;
    std::vector<fs::path> copies;
    for (const auto& copy : regular_files_in(replacing))
        if (copy_parts(copy.filename().string()) && changed_before(copy, began)) copies.push_back(copy);
    for (const auto& aside : regular_files_in(replaced)) {
        const std::string name = aside.filename().string();
        const auto uuid = aside_uuid(name);
        if (!uuid || !changed_before(aside, began)) continue;
        Staged staged{aside, folder / name.substr(kUuidSize + 1), std::nullopt, std::nullopt};
        for (auto it = copies.begin(); it != copies.end(); ++it) {
            const auto parts = copy_parts(it->filename().string());
            if (parts->first != *uuid) continue;
            staged.copy = *it;
            staged.destination = staged.old_path;
            staged.destination->replace_extension(parts->second.empty() ? std::string() : "." + parts->second);
            copies.erase(it);
            break;
        }
        found.push_back(std::move(staged));
    }
    // A copy whose old file never moved: the kill came while it was made.
    for (const auto& copy : copies) remove_copy(copy);
    const bool had_copies = !copies.empty() || std::any_of(found.begin(), found.end(), [](const Staged& s) {
        return s.copy.has_value();
    });
    if (!found.empty()) {
        const auto conns = open_all(databases);
        for (const auto& staged : found) settle(staged, conns);
    }
    remove_if_empty(replacing, had_copies, began);
    remove_if_empty(replaced, !found.empty(), began);
}

}  // namespace larkspin::library::replace
