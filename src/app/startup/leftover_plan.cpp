#include "app/startup/leftover_plan.hpp"

#include <utility>

#include "app/drop_import/safe_copy.hpp"
#include "app/library/services/replace/interrupted_replacement.hpp"
#include "app/library/services/replace/stage_files.hpp"
#include "app/maintenance/safety_backup.hpp"
#include "app/lyrics/sidecar.hpp"
#include "app/plugins/host/state_store.hpp"
#include "app/plugins/plugin_store/install_archive.hpp"
#include "app/preferences/autostart.hpp"
#include "app/profiles/archive/archive_writer.hpp"
#include "app/remote/artwork_cache.hpp"
#include "app/state/app_state.hpp"
#include "app/updates/update_install.hpp"
#include "core/artwork/motion_cache/download.hpp"
#include "core/base/atomic_write.hpp"
#include "core/io/cached_file.hpp"
#include "core/tagio/temp_copy.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/bridge/info_file.hpp"
#include "platform/display_backend/display_backend.hpp"
#include "platform/render_mode/render_mode.hpp"

namespace larkspin::startup {

namespace {

namespace fs = std::filesystem;
namespace lo = maintenance::leftovers;

constexpr std::string_view kRemovedPartial = "removed the partial file of an interrupted write";
constexpr std::string_view kRemovedDownload = "removed the partial file of an interrupted download";
constexpr std::string_view kRemovedTagCopy = "removed the temporary copy of an interrupted tag write";
constexpr std::string_view kRemovedImportCopy = "removed the partial copy of an interrupted import";
constexpr std::string_view kRemovedLaunchPage = "removed the interface page of an earlier run";
constexpr std::string_view kRemovedUpdate = "removed the staging file of an interrupted update";
constexpr std::string_view kRemovedSafetySnapshot = "removed the database snapshot of an interrupted reset";
constexpr std::string_view kRemovedSafetyCopy = "removed the database copy of an interrupted reset";
constexpr std::string_view kRemovedSafetyPartial = "removed the unfinished safety archive of an interrupted reset";
constexpr std::string_view kRemovedPluginStaging = "removed the staging folder of an interrupted plug-in install";

// A kind whose names carry their writer's process id.
template <class Writer>
lo::LeftoverKind by_writer(std::string_view removed, Writer writer_of) {
    return {removed, [writer_of](std::string_view name) -> std::optional<lo::LeftoverMatch> {
                const auto writer = writer_of(name);
                if (!writer) return std::nullopt;
                return lo::LeftoverMatch{static_cast<pid_t>(*writer)};
            }};
}

// A kind whose names carry no writer.
template <class Is>
lo::LeftoverKind unowned(std::string_view removed, Is is, bool folder = false) {
    return {removed,
            [is](std::string_view name) -> std::optional<lo::LeftoverMatch> {
                if (!is(name)) return std::nullopt;
                return lo::LeftoverMatch{};
            },
            folder};
}

// Partials of one target's atomic writes.
lo::LeftoverKind partials_of(const fs::path& target) {
    return by_writer(kRemovedPartial,
                     [target](std::string_view name) { return atomic_write::partial_writer(target, name); });
}

// What the program writes in its own folders: the atomic writes' partials (covers,
// thumbnails, pictures, records, secrets), the renderer's and the display
// choice's temporary files, the plug-ins' unfinished values and options, and the
// partial files of videos, server pictures and network copies.
std::vector<lo::LeftoverKind> program_kinds() {
    return {
        by_writer(kRemovedPartial,
                  [](std::string_view name) -> std::optional<pid_t> {
                      const auto partial = atomic_write::read_partial_name(name);
                      if (!partial) return std::nullopt;
                      return partial->writer;
                  }),
        by_writer(kRemovedPartial, render_mode::temp_state_writer),
        unowned(kRemovedPartial, [](std::string_view name) { return name == display_backend::kTempFileName; }),
        unowned(kRemovedPartial, plugins::host::is_unfinished_write),
        by_writer(kRemovedDownload, motion_cache::partial_writer),
        by_writer(kRemovedDownload, remote::artwork::temporary_writer),
        unowned(kRemovedDownload, io::is_in_flight_copy_name),
    };
}

// What the program writes beside the files of a library: tag rewrites' copies,
// placed videos' partial files, imported copies in transit and sidecar lyrics.
std::vector<lo::LeftoverKind> library_kinds() {
    return {
        by_writer(kRemovedTagCopy, tagio::temp_copy_writer),
        by_writer(kRemovedPartial, motion_cache::partial_writer),
        unowned(kRemovedImportCopy, drop_import::is_part_name),
        by_writer(kRemovedPartial, lyrics::sidecar::partial_writer),
    };
}

// What a reset's safety backup writes beside its archives while it runs: the
// database snapshots, the archive writer's copies of them and the partial
// archives. The folder is the user's; only these names are touched.
std::vector<lo::LeftoverKind> safety_backup_kinds() {
    return {
        unowned(kRemovedSafetySnapshot, maintenance::is_snapshot_file_name),
        unowned(kRemovedSafetyCopy, profiles::archive::is_database_copy_file_name),
        by_writer(kRemovedSafetyPartial, maintenance::archive_partial_writer),
    };
}

bool lies_inside(const fs::path& folder, const fs::path& root) {
    const auto relative = folder.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

lo::LeftoverPlan leftover_plan(const AppState& state) {
    const AppPaths& paths = state.paths();
    const fs::path plugins = paths.plugin_paths().plugins;
    lo::LeftoverPlan plan;
    // The installed plug-ins' own files are theirs, not the program's.
    plan.places.push_back({paths.data_root(), program_kinds(), true, {plugins}});
    if (!lies_inside(paths.cache_root(), paths.data_root()))
        plan.places.push_back({paths.cache_root(), program_kinds(), true, {}});
    plan.places.push_back(
        {plugins, {unowned(kRemovedPluginStaging, plugin_store::is_staging_folder_name, true)}, false, {}});
    const fs::path bridge_info = bridge::default_info_file();
    plan.places.push_back({bridge_info.parent_path(),
                           {partials_of(bridge_info), by_writer(kRemovedLaunchPage, bridge::launch_file_writer),
                            unowned(kRemovedLaunchPage, bridge::is_unmarked_launch_file_name)},
                           false,
                           {}});
    if (const auto entry = autostart::user_entry()) {
        plan.places.push_back({entry->file.parent_path(), {partials_of(entry->file)}, false, {}});
        plan.places.push_back({entry->icon.parent_path(), {partials_of(entry->icon)}, false, {}});
    }
    if (const fs::path program = updater::default_install_options().program; !program.empty())
        plan.places.push_back(
            {program.parent_path(),
             {unowned(kRemovedUpdate,
                      [program](std::string_view name) { return updater::is_staging_name(program, name); })},
             false,
             {}});
    if (const auto backups = maintenance::safety_backup_folder())
        plan.places.push_back({*backups, safety_backup_kinds(), false, {}});
    plan.library_kinds = library_kinds();
    plan.library_visits.push_back({library::replace::kStagingRoot, library::replace::settle_interrupted_replacements});
    return plan;
}

}  // namespace larkspin::startup
