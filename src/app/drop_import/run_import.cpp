/*
 * Runs one import: plan, copy, and a separate step that scans the result. run_import ties an
 * optional task-list handle to two callbacks, one asked for cancellation while planning and before
 * each copy, one told of progress. copy_planned feeds the entries to copy_entry, which adds to a
 * single report; scan_imported completes that report later.
 */
#include "app/drop_import/run_import.hpp"

#include <optional>

#include "app/drop_import/copy_entry.hpp"
#include "app/drop_import/lossy_text.hpp"
#include "app/tasks/registry.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::drop_import {

DropImportResult copy_planned(const DropPlan& plan, const CopyTask& task) {
    DropImportResult report;
    report.in_library = plan.in_library;
    report.refused = plan.refused;
    report.errors = plan.errors;
    report.truncated = plan.truncated;
    report.cancelled = plan.cancelled;
    if (plan.cancelled) return report;

    const auto total = static_cast<std::uint64_t>(plan.entries.size());
    for (std::uint64_t i = 0; i < total; ++i) {
        // Asked between entries only, so an entry under way is finished with its companions, and
        // the counts so far are kept.
        if (task.is_cancelled && task.is_cancelled()) {
            report.cancelled = true;
            break;
        }
        const auto& entry = plan.entries[i];
        if (task.on_entry) task.on_entry(i, total, entry.source);
        copy_entry(entry, report);
    }
    return report;
}

bool cancel_probe(const std::optional<TaskHandle>& handle) { return handle && handle->is_cancelled(); }

DropImportResult run_import(const framework::AppHandle* app, std::span<const std::filesystem::path> dropped,
                            const std::filesystem::path& import_folder, std::span<const std::string> library_folders) {
    std::optional<TaskHandle> handle;
    if (app != nullptr) handle = tasks::start_if_managed(*app, TaskKind::DropImport, 0);

    // Both callbacks hold handle by reference, so they may be used only while this function runs.
    const IsCancelled is_cancelled = [&handle] { return cancel_probe(handle); };
    const DropPlan plan = plan_import(dropped, import_folder, library_folders, is_cancelled);

    CopyTask task;
    task.is_cancelled = is_cancelled;
    task.on_entry = [&handle](std::uint64_t index, std::uint64_t total, const std::filesystem::path& source) {
        if (!handle) return;
        // index counts the entries already dealt with: with three entries the task is told 0, 1
        // and 2 of 3, and finish() closes it.
        handle->set_progress(index, total);
        const auto name = source.filename();
        if (!name.empty()) handle->set_detail(lossy_text(name.native()));
    };
    DropImportResult report = copy_planned(plan, task);
    if (handle) handle->finish();
    return report;
}

tl::expected<DropImportResult, AppError> scan_imported(DropImportResult report,
                                                       const std::filesystem::path& import_folder,
                                                       const ScanFolder& scan_folder) {
    report.folder = lossy_text(import_folder.native());
    // Widened before adding, because two 32-bit counts could wrap to 0: 4,294,967,295 + 1 would
    // skip the scan.
    if (std::uint64_t{report.copied} + report.already_copied == 0 || !scan_folder) return report;
    auto summary = scan_folder(import_folder);
    if (!summary) return tl::make_unexpected(std::move(summary.error()));
    report.scan = std::move(*summary);
    return report;
}

}  // namespace larkspin::drop_import
