#pragma once
// One import of dropped files from start to end: the task-list entry, the plan,
// the copies, and the scan of the import folder afterwards.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/drop_import/plan.hpp"
#include "app/drop_import/report.hpp"

namespace larkspin {
class TaskHandle;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::drop_import {

// What the copy loop tells and asks its task: asked before each entry whether to
// stop; told the entry's index, the number of entries and the entry's source.
struct CopyTask {
    IsCancelled is_cancelled;
    std::function<void(std::uint64_t index, std::uint64_t total, const std::filesystem::path& source)> on_entry;
};

// Copies the plan's entries in order; the report starts from the plan's counts.
// A plan cancelled while it was made copies nothing; a truncated one is copied.
DropImportResult copy_planned(const DropPlan& plan, const CopyTask& task);

// Whether the import's task asks it to stop: never without a task-list entry.
bool cancel_probe(const std::optional<TaskHandle>& handle);

// Plans and copies with a "drop_import" task on the task list while the
// application manages a task registry (without one: no progress and never
// cancelled). Answers with `folder` empty and `scan` null. Never fails: problems
// are counted in the report. Blocking: run it on a blocking worker.
DropImportResult run_import(const framework::AppHandle* app, std::span<const std::filesystem::path> dropped,
                            const std::filesystem::path& import_folder, std::span<const std::string> library_folders);

// Scans one folder (making sure it belongs to the library first) and answers
// the scan's summary as JSON. The folder scan is supplied by the caller.
using ScanFolder = std::function<tl::expected<wire::RawJson, AppError>(const std::filesystem::path& folder)>;

// Completes a report of run_import: writes the import folder into `folder` and,
// when anything was copied or found already present, scans the folder and keeps
// its summary in `scan`. A scan failure is the caller's failure.
tl::expected<DropImportResult, AppError> scan_imported(DropImportResult report,
                                                       const std::filesystem::path& import_folder,
                                                       const ScanFolder& scan_folder);

}  // namespace larkspin::drop_import
