/*
 * Writes one importable archive per profile into the backup folder in two stages: a standalone
 * database snapshot, then an archive that packs it with the profile's files, after which the
 * snapshot is deleted. File names carry the profile id and a time stamp shared by the whole run.
 * is_backup_name reads the same layout back, so that leftovers of a killed run can be recognised
 * by name; building and reading the names must therefore change together. A profile that fails is
 * logged and skipped.
 */
#include "app/maintenance/safety_backup.hpp"

#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "app/maintenance/documents_folder.hpp"
#include "app/maintenance/file_stems.hpp"
#include "app/maintenance/profile_rows.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/profiles/archive/export.hpp"
#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/checkpoint.hpp"
#include "core/db/companion_files.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::maintenance {

namespace {

namespace fs = std::filesystem;
namespace archive = profiles::archive;

constexpr std::string_view kSafetyLogTarget = "larkspin::commands::maintenance";
constexpr std::string_view kNamePrefix = "pre-reset-";
constexpr std::string_view kArchiveExtension = ".larkspin";
constexpr std::string_view kSnapshotExtension = ".dbtmp";

// "pre-reset-<name>-<id>-<yyyymmdd>-<hhmmss>" followed by `extension`: the
// stamp and the id are read from the end, as the profile's part may hold "-".
bool is_backup_name(std::string_view name, std::string_view extension) {
    // The prefix holds no dot and both extensions begin with one, so the two cannot overlap and
    // the cuts below stay in range.
    if (!name.starts_with(kNamePrefix) || !name.ends_with(extension)) return false;
    name.remove_prefix(kNamePrefix.size());
    name.remove_suffix(extension.size());
    constexpr std::size_t kStampSize = 15;  // "yyyymmdd-hhmmss"
    // The shortest valid rest is "x-1-" before the 15-character stamp, 19 characters in all. The
    // check also keeps the substr below from starting before the text.
    if (name.size() < kStampSize + 4) return false;
    const std::string_view stamp = name.substr(name.size() - kStampSize);
    if (!base::is_ascii_digits(stamp.substr(0, 8)) || stamp[8] != '-' || !base::is_ascii_digits(stamp.substr(9))) return false;
    name.remove_suffix(kStampSize);
    if (!name.ends_with('-')) return false;
    name.remove_suffix(1);
    // From "my-mix-7-19700101-000000" the stamp and its dash are gone by now, leaving "my-mix-7":
    // the last dash splits off the id 7, and `dash > 0` demands a name before it.
    const auto dash = name.rfind('-');
    return dash != std::string_view::npos && dash > 0 && base::is_ascii_digits(name.substr(dash + 1));
}

// In UTC, so the local time zone does not affect the name: 86,400,000 ms gives "19700102-000000",
// the 15 characters is_backup_name expects. Fractions of a second are dropped.
std::string reset_stamp(std::int64_t unix_ms) {
    const auto t = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A complete single-file copy through the live pool (the active profile) or a
// connection of its own (any other).
tl::expected<void, AppError> snapshot(const AppState& state, std::int64_t profile_id, bool active,
                                      const fs::path& database, const fs::path& target) {
    if (active) {
        auto leased = state.profile_pool();
        if (!leased) return tl::unexpected(leased.error());
        // SQLite's VACUUM INTO refuses a target that already has content, so a leftover of the
        // same name goes first.
        remove_quietly(target);
        auto done = (*leased)->with_connection([&](db::SqliteConnection& conn) { return db::vacuum_into(conn, target); });
        if (!done) return tl::unexpected(AppError(done.error()));
        return {};
    }
    std::error_code ec;
    (void)fs::status(database, ec);
    if (ec) return tl::unexpected(AppError::other("profile database not found: " + database.string()));
    auto conn = db::SqliteConnection::open_existing(database);
    if (!conn) return tl::unexpected(AppError(conn.error()));
    remove_quietly(target);
    if (auto done = db::vacuum_into(**conn, target); !done) return tl::unexpected(AppError(done.error()));
    (void)profile_id;
    return {};
}

}  // namespace

std::optional<fs::path> safety_backup_folder() {
    const auto base = documents_folder();
    if (!base) return std::nullopt;
    return *base / kSafetyBackupFolder;
}

// For a name ending in ".dbtmp-wal" the engine's suffix is cut off and the rest must be a full
// snapshot name, so other files ending in "-wal" do not match.
bool is_snapshot_file_name(std::string_view name) {
    if (is_backup_name(name, kSnapshotExtension)) return true;
    for (const std::string_view suffix : db::kCompanionSuffixes)
        if (name.ends_with(suffix) && is_backup_name(name.substr(0, name.size() - suffix.size()), kSnapshotExtension))
            return true;
    return false;
}

// The partial's name is taken apart first, and the target it stands for must have the archive
// layout; partials of other files give none.
std::optional<pid_t> archive_partial_writer(std::string_view name) {
    const auto partial = atomic_write::read_partial_name(name);
    if (!partial || !is_backup_name(partial->target_name, kArchiveExtension)) return std::nullopt;
    return partial->writer;
}

std::optional<fs::path> pre_reset_safety_backup(const AppState& state) {
    const auto backups = safety_backup_folder();
    if (!backups) return std::nullopt;
    const fs::path& folder = *backups;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        log::warn(kSafetyLogTarget, "pre-reset safety backup: could not create target dir; skipping",
                  {{"err", ec.message()}, {"dir", folder.string()}});
        return std::nullopt;
    }
    auto profiles = list_profiles(state.app_pool());
    if (!profiles) {
        log::warn(kSafetyLogTarget, "pre-reset safety backup: could not list profiles; skipping",
                  {{"err", profiles.error().message}});
        return std::nullopt;
    }
    // Copied out of the slot. With no active profile it is empty and equals no id, so each
    // snapshot then opens a connection of its own.
    const auto active_id = state.profile_slot().with_active_id([](std::optional<std::int64_t> id) { return id; });
    // A setting that cannot be read counts as yes, so the artwork is packed rather than dropped.
    const bool include = archive::include_metadata_artwork(state.app_pool()).value_or(true);
    // Taken once, so the files of one run share it; the id in the name keeps two profiles of equal
    // name apart.
    const std::string stamp = reset_stamp(clock::now_ms());

    const AppPaths& paths = state.paths();
    std::size_t written = 0;
    for (const auto& profile : *profiles) {
        const std::string base_name =
            std::string(kNamePrefix) + profile_file_stem(profile.name) + "-" + std::to_string(profile.id) + "-" + stamp;
        const fs::path target = folder / (base_name + std::string(kArchiveExtension));
        const fs::path snapshot_path = folder / (base_name + std::string(kSnapshotExtension));
        if (auto made = snapshot(state, profile.id, active_id == profile.id, paths.profile_db_path(profile.id),
                                 snapshot_path);
            !made) {
            log::warn(kSafetyLogTarget, "pre-reset safety backup: db snapshot failed; skipping this profile",
                      {{"err", made.error().debug()}, {"profile_id", profile.id}});
            remove_quietly(snapshot_path);
            continue;
        }
        archive::ArchiveSources sources{paths.profile_dir(profile.id), snapshot_path,
                                        paths.profile_cache_dir(profile.id) / "artwork", std::nullopt};
        if (include) sources.metadata_artwork_dir = paths.metadata_artwork_dir();
        auto joined = base::run_blocking_task([&] {
            return archive::write_to(target, sources, archive::manifest_for(profile.name, profile.id, clock::now_ms()));
        });
        // There are two layers: `joined` fails when the task did not complete, the value inside it
        // when the archive could not be written. Neither counts as written, and both still reach
        // the snapshot removal below.
        if (!joined) {
            log::warn(kSafetyLogTarget, "pre-reset safety backup: task join failed for profile",
                      {{"err", joined.error()}, {"profile_id", profile.id}});
        } else if (auto& archived = *joined; archived) {
            ++written;
        } else {
            log::warn(kSafetyLogTarget, "pre-reset safety backup: archive failed for profile",
                      {{"err", archived.error().debug()}, {"profile_id", profile.id}});
        }
        remove_quietly(snapshot_path);
    }
    // The folder was created above, but with no archive written the caller is told that there is
    // no backup.
    if (written == 0) return std::nullopt;
    return folder;
}

}  // namespace larkspin::maintenance
