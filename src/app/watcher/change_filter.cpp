#include "app/watcher/change_filter.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/logging/log.hpp"

namespace larkspin::watcher {

bool is_ignored_path(const std::filesystem::path& root, const std::filesystem::path& path) {
    auto at = path.begin();
    for (const auto& part : root) {
        if (part.empty()) continue;  // a trailing separator adds an empty last component
        if (at == path.end() || *at != part) return false;
        ++at;
    }
    return std::any_of(at, path.end(), [](const std::filesystem::path& part) { return part == ".larkspin"; });
}

ChangeHandler::ChangeHandler(std::filesystem::path root, std::int64_t folder_id, std::shared_ptr<RescanInbox> inbox)
    : root_(std::move(root)), inbox_(std::move(inbox)), folder_id_(folder_id) {}

void ChangeHandler::on_change(const notify::Change& change) {
    const bool accepted = change.rescan_needed || change.kind == notify::ChangeKind::Create ||
                          change.kind == notify::ChangeKind::Modify || change.kind == notify::ChangeKind::Remove;
    if (!accepted) return;
    if (!change.paths.empty() && std::all_of(change.paths.begin(), change.paths.end(), [this](const auto& path) {
            return is_ignored_path(root_, path);
        })) {
        return;
    }
    inbox_->signal();
}

void ChangeHandler::on_error(const notify::NotifyError& error, std::chrono::steady_clock::time_point now) {
    if (last_error_logged_) {
        const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *last_error_logged_).count();
        if (whole_seconds <= 59) {
            ++suppressed_;
            return;
        }
    }
    log::warn(kWatcherLogTarget, "folder watcher error",
              {{"folder_id", folder_id_}, {"err", error.message}, {"suppressed", suppressed_}});
    suppressed_ = 0;
    last_error_logged_ = now;
}

}  // namespace larkspin::watcher
