/*
 * Reports a folder that could not be read in several ways at once: a log line, an entry in a
 * shared list, an event and the returned error. The list is guarded by g_mutex and lives until
 * take_unreachable hands it over.
 */
#include "app/state/unreachable_folders.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include "core/logging/log.hpp"
#include "core/wire/wire.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::scan_folder {
namespace {

constexpr std::string_view kUnreachableFoldersLogTarget = "larkspin_lib::commands::scan::folder";
constexpr std::string_view kEvent = "library:folder-unreachable";

struct UnreachablePayload {
    std::int64_t folder_id = 0;
    std::string path;
};

constexpr auto describe(wire::Tag<UnreachablePayload>) {
    return wire::record<UnreachablePayload>("FolderUnreachable", wire::field("folder_id", &UnreachablePayload::folder_id),
                                            wire::field("path", &UnreachablePayload::path));
}

// Exists (and collects) from process start until the interface takes it.
std::mutex g_mutex;
// An empty vector means still collecting with nothing reported; nullopt means taken, and later
// reports skip the list.
std::optional<std::vector<std::string>> g_record = std::vector<std::string>{};

}  // namespace

AppError report_unreachable(const framework::AppHandle* app, std::int64_t folder_id, const std::string& path,
                            const std::string& reason) {
    log::warn(kUnreachableFoldersLogTarget, "library folder cannot be read; nothing changed",
              {{"folder_id", folder_id}, {"path", path}, {"reason", reason}});
    {
        std::lock_guard lock(g_mutex);
        if (g_record && std::find(g_record->begin(), g_record->end(), path) == g_record->end()) g_record->push_back(path);
    }
    // Emitted after the lock is released, so a handler that calls take_unreachable at once would
    // not deadlock on g_mutex.
    if (app) app->emit(kEvent, wire::to_json(UnreachablePayload{folder_id, path}));
    return AppError(AppError::Variant(AppError::FolderUnreachable{path, reason}));
}

std::vector<std::string> take_unreachable() {
    std::lock_guard lock(g_mutex);
    auto taken = std::move(g_record).value_or(std::vector<std::string>{});
    // Moving the value out leaves the optional engaged, so only this reset ends the recording.
    g_record.reset();
    return taken;
}

}  // namespace larkspin::scan_folder
