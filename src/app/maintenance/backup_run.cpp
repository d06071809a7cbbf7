#include "app/maintenance/backup_run.hpp"

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "app/maintenance/backup_config.hpp"
#include "app/maintenance/backup_sweep.hpp"
#include "app/maintenance/file_stems.hpp"
#include "app/maintenance/profile_rows.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/profiles/archive/checkpoint.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/utf8_lossy.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::backup {

namespace {

namespace fs = std::filesystem;
namespace archive = profiles::archive;

constexpr std::string_view kBackupLogTarget = "larkspin::backup";
struct BackupProfile {
    std::int64_t id = 0;
    std::string name;
    std::string stem;
};

tl::expected<std::vector<BackupProfile>, AppError> read_profiles(const AppState& state) {
    auto rows = maintenance::list_profiles(state.app_pool());
    if (!rows) return tl::unexpected(AppError(rows.error()));
    std::vector<BackupProfile> out;
    for (auto& row : *rows) out.push_back({row.id, std::move(row.name), {}});
    return out;
}

// Two profiles whose names give one stem would write one archive name in a run:
// the later id writes "<stem>_<id>" instead, so neither archive replaces the other.
void assign_stems(std::vector<BackupProfile>& profiles) {
    std::set<std::string> taken;
    for (auto& profile : profiles) {
        std::string stem = safe_profile_name(profile.name);
        while (taken.contains(stem)) stem += "_" + std::to_string(profile.id);
        taken.insert(stem);
        profile.stem = std::move(stem);
    }
}

tl::expected<void, AppError> create_folder(const fs::path& folder) {
    std::error_code ec;
    auto task = base::run_blocking_task([&] { fs::create_directories(folder, ec); });
    if (!task) return tl::unexpected(AppError::other("create backup folder task: " + task.error()));
    if (ec) return tl::unexpected(AppError::other("create backup folder: " + ec.message()));
    return {};
}

// The archive of one profile; its failure counts against that profile only.
tl::expected<void, AppError> archive_profile(const AppState& state, const BackupProfile& profile, const fs::path& target,
                                             bool with_shared_artwork) {
    const AppPaths& paths = state.paths();
    archive::ArchiveSources sources{paths.profile_dir(profile.id), paths.profile_db_path(profile.id),
                                    paths.profile_artwork_dir(profile.id), std::nullopt};
    if (with_shared_artwork) sources.metadata_artwork_dir = paths.metadata_artwork_dir();
    const archive::ArchiveManifest manifest = archive::manifest_for(profile.name, profile.id, clock::now_ms());
    if (auto folded = archive::checkpoint_wal(state, profile.id); !folded) return folded;
    return write_archive_file(target, sources, manifest);
}

}  // namespace

tl::expected<void, AppError> write_archive_file(const fs::path& target, const archive::ArchiveSources& sources,
                                                const archive::ArchiveManifest& manifest) {
    return archive::write_to(target, sources, manifest);
}

tl::expected<BackupRunSummary, AppError> run(const framework::AppHandle& app, const AppState& state,
                                             const BackupConfig& config) {
    const fs::path folder = target_folder(config);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<TaskHandle> task =
        tasks::start_if_managed(app, TaskKind::Backup, 0, tasks::raise_cancel_flag(stop));

    if (auto made = create_folder(folder); !made) return tl::unexpected(made.error());
    auto profiles = read_profiles(state);
    if (!profiles) return tl::unexpected(profiles.error());
    assign_stems(*profiles);

    const std::string stamp = archive_stamp(clock::now_ms());
    BackupRunSummary summary;
    bool shared_artwork = config.include_metadata_artwork;
    const auto total = static_cast<std::uint64_t>(profiles->size());
    std::uint64_t done = 0;
    if (task) task->set_progress(0, total);

    for (const auto& profile : *profiles) {
        if (stop->load()) {
            log::info(kBackupLogTarget, "backup stopped by the user between profiles");
            summary.cancelled = true;
            return summary;
        }
        TaskHandle::set_detail_text(task, profile.name);
        const fs::path target = folder / archive_name(profile.stem, stamp);
        std::optional<std::uint64_t> keep;
        auto archived =
            base::run_blocking_task([&] { return archive_profile(state, profile, target, shared_artwork); });
        if (!archived) return tl::unexpected(AppError::other("backup task join: " + archived.error()));
        const auto& written = *archived;
        if (written) {
            log::info(kBackupLogTarget, "auto backup ok", {{"profile_id", profile.id}, {"target", target.string()}});
            summary.created.push_back(base::utf8_lossy(target.string()));
            shared_artwork = false;
            keep = static_cast<std::uint64_t>(config.retention);
        } else {
            log::warn(kBackupLogTarget, "auto backup failed",
                      {{"profile_id", profile.id}, {"err", written.error().debug()}});
            ++summary.failed;
        }
        const auto pruned = base::run_blocking_task([&] { return sweep_backup_folder(folder, profile.stem + "-", keep); });
        if (!pruned)
            log::warn(kBackupLogTarget, "auto backup retention sweep failed",
                      {{"err", "prune task join: " + pruned.error()}});
        else if (*pruned > 0)
            log::debug(kBackupLogTarget, "auto backup retention pruned old archives", {{"pruned", *pruned}});
        ++done;
        if (task) task->set_progress(done, total);
    }
    if (auto recorded = record_last_run(state, clock::now_ms()); !recorded) return tl::unexpected(recorded.error());
    return summary;
}

}  // namespace larkspin::backup
