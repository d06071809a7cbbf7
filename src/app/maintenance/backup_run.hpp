#pragma once
// One backup run: an archive per profile into the backup folder, each profile's
// retention sweep, and the end of the run recorded. Shown as a cancellable task
// of kind "backup"; a cancel takes effect between two profiles. Blocking (file,
// database and compression work): a blocking-pool body. The program's stop
// cancels its task like the user does, so the exit waits for one profile at most.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::profiles::archive {
struct ArchiveSources;
struct ArchiveManifest;
}

namespace larkspin::backup {

struct BackupConfig;

// Writes one profile archive onto `target` through a partial file that replaces
// it only once whole: a failed write leaves an earlier archive of that name as it
// was. Answers the write's own error. Blocking.
tl::expected<void, AppError> write_archive_file(const std::filesystem::path& target,
                                                const profiles::archive::ArchiveSources& sources,
                                                const profiles::archive::ArchiveManifest& manifest);

struct BackupRunSummary {
    std::vector<std::string> created;  // archive paths written, in profile order
    std::uint32_t failed = 0;
    bool cancelled = false;

    bool operator==(const BackupRunSummary&) const = default;
};

constexpr auto describe(wire::Tag<BackupRunSummary>) {
    return wire::record<BackupRunSummary>("BackupRunSummary", wire::field("created", &BackupRunSummary::created),
                                          wire::field("failed", &BackupRunSummary::failed),
                                          wire::field("cancelled", &BackupRunSummary::cancelled));
}

// Runs whatever "enabled" says (the caller decides a run is due). Fails with
// "create backup folder: …" when the folder cannot be made, the database error
// when the profile list or the end-of-run record cannot be read or written; a
// profile whose archive fails only counts in "failed".
tl::expected<BackupRunSummary, AppError> run(const framework::AppHandle& app, const AppState& state,
                                             const BackupConfig& config);

}  // namespace larkspin::backup
