#pragma once
// The process-wide podcast download service: the one queue of every profile's
// download requests and the single worker that takes them in order, each with a
// task-list entry the user can cancel, and reports each job's end on
// "podcast:download".
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/podcast/download_admission.hpp"
#include "app/podcast/download_episode.hpp"
#include "app/podcast/fetch_fetcher.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin {
class TaskHandle;
}

namespace larkspin::podcast::downloads {

// Opens an episode's answer for a download; none when no HTTP client can be
// built (the job then fails with "unreached").
using EpisodeOpener = decltype(DownloadEnvironment::open);
using OpenerFactory = std::function<std::optional<EpisodeOpener>()>;

// The opener of the service: the podcast fetch's `get` of a context of
// `settings`, whose waits only the download's own `limits` end (the request
// time-out, the stall watch), never a shorter one of the client's.
std::optional<EpisodeOpener> podcast_episode_opener(FetcherSettings settings, const DownloadLimits& limits);

// Kept in the managed state for the life of the process; any thread. The worker
// runs on the runtime's blocking pool and holds the service while it runs.
class DownloadService : public std::enable_shared_from_this<DownloadService> {
public:
    static std::shared_ptr<DownloadService> create(OpenerFactory opener, DownloadLimits limits = {});

    DownloadQueue& queue() { return queue_; }

private:
    DownloadService(OpenerFactory opener, DownloadLimits limits);
    void worker(const framework::AppHandle& app);

    OpenerFactory opener_;
    DownloadLimits limits_;
    DownloadQueue queue_;
};

// A running download's progress report: the task's bar (when there is a task;
// no announced size counts as a total of 0), and "podcast:download" only while
// the download's profile is the active one. A failed emit is ignored.
void download_progress_sink(const framework::AppHandle& app, const AppState& state, TaskHandle* task,
                            std::int64_t profile_id, const EpisodeDownload& progress);

// Registers the service in the managed state, its episodes fetched through the
// podcast fetch rules. Called once by the setup step.
void install_download_service(const framework::AppHandle& app);

// Before a channel is deleted: drops its waiting downloads (each announced as
// "cancelled" while the profile is active), signals its running one, and reads
// its downloaded files, which remove_channel_files takes away after the delete.
// A failed read is the caller's to answer: deleting the channel then would leave
// its files behind with no row left to find them by.
struct ChannelDownloads {
    std::vector<std::pair<std::int64_t, std::string>> files;
};
tl::expected<ChannelDownloads, DatabaseError> stop_channel_downloads(const framework::AppHandle& app,
                                                                     const AppState& state, db::Pool& pool,
                                                                     std::int64_t profile_id, std::int64_t channel_id);
void remove_channel_files(const AppState& state, std::int64_t profile_id, const ChannelDownloads& downloads);

// The service registered in the application's managed state, or none.
std::shared_ptr<DownloadService> service_of(const framework::AppHandle& app);

}  // namespace larkspin::podcast::downloads
