#include "app/watcher/start_watch.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "app/watcher/change_filter.hpp"

namespace larkspin::watcher {

namespace {

void rescan_loop(const std::shared_ptr<RescanInbox>& inbox, const WatcherOptions& options, std::int64_t folder_id,
                 std::int64_t library_id) {
    for (;;) {
        if (inbox->wait() == RescanInbox::Wake::Stop) return;
        // Every further signal restarts the quiet period; there is no upper bound.
        for (;;) {
            const auto wake = inbox->wait(options.quiet_period);
            if (wake == RescanInbox::Wake::Stop) return;
            if (wake == RescanInbox::Wake::Timeout) break;
        }
        // Not interrupted once begun: the stop mark is looked at again only in the wait.
        if (options.rescan) options.rescan(folder_id, library_id);
    }
}

}  // namespace

tl::expected<ArmedWatch, AppError> start_watch(const WatcherOptions& options, std::int64_t folder_id,
                                               std::int64_t library_id, const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        return tl::unexpected(AppError::other("watch path is not a directory: " + path.string()));
    }
    auto inbox = std::make_shared<RescanInbox>();
    // The handler keeps its own error-rate state; the notifier calls it on one thread only.
    auto handler = std::make_shared<ChangeHandler>(path, folder_id, inbox);
    notify::Handler callbacks{
        [handler](const notify::Change& change) { handler->on_change(change); },
        [handler](const notify::NotifyError& error) { handler->on_error(error, std::chrono::steady_clock::now()); },
    };
    auto notifier = notify::Notifier::create(std::move(callbacks), {".larkspin"});
    if (!notifier) {
        return tl::unexpected(AppError::other("could not create the folder change notifier: " + notifier.error().message));
    }
    if (auto watched = (*notifier)->watch_recursive(path); !watched) {
        return tl::unexpected(
            AppError::other("could not watch " + path.string() + " for changes: " + watched.error().message));
    }
    auto task = std::make_unique<LoopThread>("larkspin-rescan", inbox, [inbox, options, folder_id, library_id] {
        rescan_loop(inbox, options, folder_id, library_id);
    });
    return ArmedWatch{std::move(*notifier), std::move(task), std::move(inbox)};
}

}  // namespace larkspin::watcher
