#pragma once
// The download of one podcast episode into its profile's download folder: the
// checks before the request, the request, the body streamed to a partial file
// under the size, quota, stall and time limits, and the rename and row write
// once the file is whole. Blocking: it runs on the download worker's thread and
// never raises past its result.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/podcast/cancel_signal.hpp"
#include "app/podcast/download_event.hpp"
#include "app/podcast/download_queue_state.hpp"
#include "app/podcast/fetch_failure.hpp"
#include "app/podcast/podcast_error.hpp"
#include "core/http/client.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::podcast::downloads {

struct DownloadLimits {
    std::uint64_t max_bytes = 1ULL << 30;
    std::uint64_t stall_min_bytes = 65'536;
    std::chrono::milliseconds request_timeout{60'000};
    std::chrono::milliseconds total_timeout{21'600'000};
    std::chrono::milliseconds stall_window{60'000};
    std::chrono::milliseconds tick{250};
    std::chrono::milliseconds recheck_interval{1'000};
};

struct DownloadResult {
    enum class Kind : std::uint8_t { Downloaded, AlreadyPresent, Cancelled, Failed };
    Kind kind = Kind::Failed;
    std::uint64_t size = 0;  // Downloaded
    std::string word;        // Failed: the failure word
    bool operator==(const DownloadResult&) const = default;
};

// What the download needs of the program around it; the worker fills it from
// the application, tests from their own peers. Every member is called on the
// download's thread.
struct DownloadEnvironment {
    // The job's profile database, or none once that profile is no longer active.
    std::function<std::shared_ptr<db::Pool>()> profile_pool;
    // Offline mode, podcasts switched off, the profile gone: the first that holds.
    std::function<tl::expected<void, PodcastError>()> guard;
    // Opens the episode's answer (redirects followed under the address rules),
    // asking `stop` between its waits; true from `stop` ends it.
    std::function<tl::expected<http::Response, FetchError>(std::string_view url, bool public_only,
                                                           std::function<bool()> stop)>
        open;
    // Whether a library folder scan runs now (the download waits before its rename).
    std::function<bool()> scans_running;
    // Progress and the running state; the events of the job's profile only.
    std::function<void(const EpisodeDownload&)> report;
    // The episode title, for the task list.
    std::function<void(const std::string&)> set_detail;
    DownloadLimits limits;
};

// The cancel action of a running download's task entry: raises the job's cancel
// signal through `sender` and wakes every receiver. Any thread; never fails, also
// when no receiver remains.
void signal_cancel(const CancelSender& sender);

// One wait step of the download: the cancel signal raced against a timer of
// `timer`. The signal is looked at first, so a download already cancelled ends
// as cancelled even when the timer has run out too. A signal whose senders are
// all gone never completes the step: the timer does. Blocks the calling thread.
enum class WaitStep : unsigned char { Cancelled, TimerElapsed };
WaitStep cancel_or_tick(CancelReceiver& cancel, std::chrono::milliseconds timer);

// Downloads the job's episode into `folder`. Never fails past its result.
DownloadResult download_episode(const DownloadEnvironment& env, const DownloadJob& job,
                                const std::filesystem::path& folder, CancelReceiver cancel);

// Renames the partial over the final name; a permission-denied refusal is tried
// again after 100, 200, 300 and 400 ms.
tl::expected<void, IoError> rename_into_place(const std::filesystem::path& partial, const std::filesystem::path& target);

}  // namespace larkspin::podcast::downloads
