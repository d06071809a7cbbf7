/*
 * Fetches one episode in four steps: checks against the profile's database, the request, a loop
 * that streams the body into a partial file, and `finish`, which renames that file and records it
 * in the row. `Transfer` carries the clocks and byte counts through the middle two; the HTTP
 * client and the body loop both ask it whether to stop, and the first reason it stored becomes the
 * result. Failures travel as short words inside `DownloadResult`. Past the point where a file
 * exists, an early exit first removes the partial or the renamed file.
 */
#include "app/podcast/download_episode.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "app/db/busy_retry.hpp"
#include "app/podcast/chapter_lookup.hpp"
#include "app/podcast/episode_files.hpp"
#include "app/podcast/store.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/media/sniff.hpp"
#include "core/podcast/feed/feed_link.hpp"

namespace larkspin::podcast::downloads {

namespace {

constexpr std::string_view kDownloadLog = "larkspin::podcast::download";
// The body stays in memory until this many bytes have arrived, so a shorter body never gets a file
// and ends as "not_audio".
constexpr std::size_t kSniffBytes = 12;
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::chrono::milliseconds kScanPoll{500};
constexpr int kRenameAttempts = 5;
constexpr std::chrono::milliseconds kRenameStep{100};

using Kind = DownloadResult::Kind;

DownloadResult failed(std::string word) { return {Kind::Failed, 0, std::move(word)}; }
DownloadResult cancelled() { return {Kind::Cancelled, 0, {}}; }

// Dereferences without a check: a `PodcastError` made from a database error must have a download
// code.
std::string database_refused(const DatabaseError& error) { return *PodcastError(error).download_code(); }

// The system's message goes to the log only; every disk trouble reaches the caller as the same
// word.
std::string disk_refused(const IoError& error) {
    log::warn(kDownloadLog, "podcast download: the disk refused",
              {{"kind", error.code ? error.code.message() : error.message}});
    return "write_failed";
}

// An error without a download code ends the download as cancelled, so a new error kind that should
// show as a failure needs a code.
DownloadResult result_of(const PodcastError& error) {
    auto word = error.download_code();
    return word ? failed(std::move(*word)) : cancelled();
}

// Monotonic, so a change of the wall clock cannot trip a time limit. The row's timestamp in
// `finish` uses `clock::now_ms` instead.
std::int64_t now_ms() { return clock::monotonic_ms(); }

// Why the transfer was stopped from inside its waits; the first reason stays.
struct StopReason {
    std::optional<DownloadResult> result;
    void set(DownloadResult r) {
        if (!result) result = std::move(r);
    }
};

// One download's working values, from the answer's head to the end of the body.
class Transfer {
public:
    // Keeps references only: the environment, the job and the receiver must outlive the transfer.
    Transfer(const DownloadEnvironment& env, const DownloadJob& job, CancelReceiver& cancel)
        : env_(env), job_(job), cancel_(cancel) {}

    // The head phase: only cancellation and the head's time limit stop it.
    bool stop_waiting_for_head() {
        // Cancellation is looked at first, so a cancel that coincides with the time limit is not
        // shown as a failure.
        if (cancel_.cancelled()) stop_.set(cancelled());
        else if (now_ms() - sent_ >= env_.limits.request_timeout.count()) stop_.set(failed("unreached"));
        return stop_.result.has_value();
    }

    // The body phase: the watchdog runs at its own pace between the waits.
    bool stop_reading() {
        // A cancel is seen on every call, while the watchdog's other checks wait for the next
        // tick.
        if (cancel_.cancelled()) stop_.set(cancelled());
        else tick();
        return stop_.result.has_value();
    }

    void begin_body(std::optional<std::uint64_t> announced) {
        announced_ = announced;
        // The total time limit therefore counts from the start of the body, not from the request,
        // and the guard is first asked one recheck interval later.
        start_ = window_start_ = last_recheck_ = now_ms();
        last_tick_ = start_ - env_.limits.tick.count();  // the first tick is immediate
        in_body_ = true;
        tick();
    }

    void count(std::size_t n) {
        // `received_` covers the whole body for the size limits; `window_bytes_` starts again with
        // each stall window.
        received_ += n;
        window_bytes_ += n;
    }

    std::uint64_t received() const { return received_; }
    StopReason& stop() { return stop_; }
    void start_head() { sent_ = now_ms(); }

private:
    void tick() {
        if (!in_body_) return;
        const std::int64_t now = now_ms();
        if (now - last_tick_ < env_.limits.tick.count()) return;
        last_tick_ = now;
        // The worker's guard reads the database, so it has its own slower pace: by default once a
        // second against a tick of 250 ms.
        if (now - last_recheck_ >= env_.limits.recheck_interval.count()) {
            last_recheck_ = now;
            if (auto ok = env_.guard(); !ok) return stop_.set(result_of(ok.error()));
        }
        if (now - start_ >= env_.limits.total_timeout.count()) return stop_.set(failed("unreached"));
        // The windows follow one another and do not slide. With the defaults, 65,535 bytes in 60
        // seconds end the download and 65,536 open a new window, which is about 1,092 bytes a
        // second.
        if (now - window_start_ >= env_.limits.stall_window.count()) {
            if (window_bytes_ < env_.limits.stall_min_bytes) return stop_.set(failed("unreached"));
            window_start_ = now;
            window_bytes_ = 0;
        }
        // No event without new bytes. The first tick finds both counts at 0 and stays silent, as
        // `download_episode` has already reported the running state.
        if (received_ != last_reported_) {
            last_reported_ = received_;
            env_.report({job_.episode_id, DownloadState::Running, received_, announced_, std::nullopt});
        }
    }

    const DownloadEnvironment& env_;
    const DownloadJob& job_;
    CancelReceiver& cancel_;
    StopReason stop_;
    bool in_body_ = false;
    std::optional<std::uint64_t> announced_;
    std::uint64_t received_ = 0, window_bytes_ = 0, last_reported_ = 0;
    std::int64_t sent_ = 0, start_ = 0, window_start_ = 0, last_recheck_ = 0, last_tick_ = 0;
};

// The download's own "<id>.part", created or truncated: the sweep and the
// readers of the folder know a running download by that name. A link planted
// under the name is refused rather than followed.
tl::expected<atomic_write::PartialFile, IoError> open_temporary(const std::filesystem::path& folder,
                                                               std::int64_t episode_id) {
    auto path = folder / (std::to_string(episode_id) + "." + std::string(podcast_files::kPartialExtension));
    // Truncating matters when an earlier run left a longer partial behind: its old tail would
    // otherwise follow the new body.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return tl::unexpected(IoError::from_errno(errno, "creating " + path.string()));
    return atomic_write::PartialFile(std::move(path), fd);
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The rename, the row and the late cancel, once the body is safely on disk.
DownloadResult finish(const DownloadEnvironment& env, const DownloadJob& job, const std::filesystem::path& folder,
                      CancelReceiver& cancel, const std::filesystem::path& partial, std::string_view extension,
                      std::uint64_t received) {
    auto drop_partial = [&] { remove_quietly(partial); };
    // Polls every 500 ms and still reacts to a cancel in between. An environment without
    // `scans_running` does not wait at all.
    while (env.scans_running && env.scans_running()) {
        if (cancel_or_tick(cancel, kScanPoll) == WaitStep::Cancelled) {
            drop_partial();
            return cancelled();
        }
    }
    // Asked for again rather than passed in, because the profile may have stopped being active
    // during the transfer or the wait above.
    const auto pool = env.profile_pool();
    if (!pool || cancel.cancelled()) {
        drop_partial();
        return cancelled();
    }
    // Built from the id and the recognised content, never from the link: episode 42 with extension
    // "mp3" becomes "42.mp3". The row stores this bare name, and the folder is joined on when it
    // is looked up.
    const std::string final_name = std::to_string(job.episode_id) + "." + std::string(extension);
    const auto target = folder / final_name;
    if (auto renamed = rename_into_place(partial, target); !renamed) {
        drop_partial();
        return failed(disk_refused(renamed.error()));
    }
    const auto size = static_cast<std::int64_t>(received);
    auto recorded = db_busy::retry_busy([&] { return store::record_download(*pool, job.episode_id, final_name, size, clock::now_ms()); });
    if (!recorded) {
        remove_quietly(target);
        return failed(database_refused(recorded.error()));
    }
    // No row was changed: the episode disappeared during the transfer, and its file would belong
    // to nothing.
    if (*recorded == 0) {
        remove_quietly(target);
        return failed("episode_gone");
    }
    // Catches a cancel that arrived during the rename or the row write. Both are undone, so the
    // row does not name a file that has been removed.
    if (cancel.cancelled()) {
        remove_quietly(target);
        if (auto cleared = db_busy::retry_busy([&] { return store::clear_download(*pool, job.episode_id); }); !cleared)
            return failed(database_refused(cleared.error()));
        return cancelled();
    }
    return {Kind::Downloaded, received, {}};
}

}  // namespace

void signal_cancel(const CancelSender& sender) { sender.cancel(); }

WaitStep cancel_or_tick(CancelReceiver& cancel, std::chrono::milliseconds timer) {
    // Taken before the wait, so that a closed signal, which wakes at once, still uses up the full
    // step. Without the sleep, the scan loop in `finish` would spin.
    const auto deadline = std::chrono::steady_clock::now() + timer;
    if (cancel.cancelled()) return WaitStep::Cancelled;
    if (cancel.wait_for(timer) == CancelReceiver::Wake::Closed) std::this_thread::sleep_until(deadline);
    return cancel.cancelled() ? WaitStep::Cancelled : WaitStep::TimerElapsed;
}

tl::expected<void, IoError> rename_into_place(const std::filesystem::path& partial, const std::filesystem::path& target) {
    for (int attempt = 1;; ++attempt) {
        auto replaced = atomic_write::replace(partial, target);
        if (replaced) return {};
        const auto code = replaced.error().code;
        // Only these two refusals are worth another try; other errors go back to the caller at
        // once.
        const bool denied = code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
        if (!denied || attempt >= kRenameAttempts) return replaced;
        // Four growing pauses add up to one second at most; the fifth refusal is returned.
        clock::sleep_for(kRenameStep * attempt);
    }
}

DownloadResult download_episode(const DownloadEnvironment& env, const DownloadJob& job,
                                const std::filesystem::path& folder, CancelReceiver cancel) {
    // A. Checks, before any request.
    if (auto ok = env.guard(); !ok) return result_of(ok.error());
    const auto pool = env.profile_pool();
    if (!pool) return cancelled();
    auto source = store::download_source(*pool, job.episode_id);
    if (!source) return failed(database_refused(source.error()));
    // Two layers: the outer one fails when the database does, the inner one is empty when the
    // episode has no row.
    if (!*source) return failed("episode_gone");
    const auto& row = **source;
    auto quota = store::download_quota_bytes(*pool);
    if (!quota) return failed(database_refused(quota.error()));
    auto used = store::downloaded_bytes(*pool, job.episode_id);
    if (!used) return failed(database_refused(used.error()));
    if (env.set_detail) env.set_detail(row.title);
    // Comes before the quota check, so an episode already on disk is answered as present even when
    // the quota is full. A row whose file is missing goes on to a new download.
    if (row.download_file && podcast_files::existing_episode_file(folder, *row.download_file, job.episode_id))
        return {Kind::AlreadyPresent, 0, {}};
    // A quota used up exactly is refused too, so `remaining` below is at least 1: with a quota of
    // 500, 499 used leaves 1 and 500 used ends here.
    if (*used >= *quota) return failed("quota_exceeded");
    if (!row.enclosure_url) return failed("no_source");
    const auto enclosure = podcast_link::parse(*row.enclosure_url);
    if (!enclosure) return failed("address_refused");
    const bool public_only = classify_link(row.feed_url);
    env.report({job.episode_id, DownloadState::Running, 0, std::nullopt, std::nullopt});
    const std::uint64_t remaining = *quota - *used;

    // B. The request.
    Transfer transfer(env, job, cancel);
    // The stop callback holds this flag and `transfer` by reference, and the response may ask it
    // during later reads. Both are declared before `opened` so that they outlive it.
    bool head_phase = true;
    transfer.start_head();
    auto opened = env.open(*enclosure, public_only, [&] {
        return head_phase ? transfer.stop_waiting_for_head() : transfer.stop_reading();
    });
    if (!opened) {
        // When our own stop ended the request, the client's error is just its consequence; the
        // stored reason is the real one.
        if (transfer.stop().result) return *transfer.stop().result;
        return failed(fetch_failure_code(opened.error()));
    }
    auto& response = *opened;
    if (response.status() < 200 || response.status() > 299)
        return failed(FetchFailure{FetchFailure::Kind::Http, static_cast<std::uint16_t>(response.status())}.code());
    const auto announced = response.content_length();
    // Spares the transfer when the length already tells the outcome. Without an announced length,
    // the same two limits are applied to the bytes as they arrive.
    if (announced && *announced > env.limits.max_bytes) return failed("too_large");
    if (announced && *announced > remaining) return failed("quota_exceeded");
    head_phase = false;
    transfer.begin_body(announced);

    // C. The body.
    std::vector<std::uint8_t> sniff;
    std::optional<atomic_write::PartialFile> file;
    std::string_view extension;
    // Closes the file before deleting it; the path is copied first because `reset` destroys the
    // object that holds it. Before a file exists it just passes the result through.
    auto give_up = [&](DownloadResult r) {
        if (file) {
            const auto path = file->path();
            file.reset();
            remove_quietly(path);
        }
        return r;
    };
    std::array<std::uint8_t, kReadPiece> piece{};
    for (;;) {
        if (transfer.stop_reading()) return give_up(*transfer.stop().result);
        auto n = response.read(piece);
        if (!n) return give_up(transfer.stop().result ? *transfer.stop().result : failed("unreached"));
        if (*n == 0) break;
        // Counted and checked before the write, so the piece that crosses a limit never reaches
        // the disk.
        transfer.count(*n);
        if (transfer.received() > env.limits.max_bytes) return give_up(failed("too_large"));
        if (transfer.received() > remaining) return give_up(failed("quota_exceeded"));
        const std::span<const std::uint8_t> chunk(piece.data(), *n);
        if (file) {
            if (auto w = file->write_all(chunk); !w) return give_up(failed(disk_refused(w.error())));
            continue;
        }
        // Small reads add up: pieces of 5, 4 and 10 bytes are held until 19 are there, then judged
        // and written together. Later pieces go straight to the file.
        sniff.insert(sniff.end(), chunk.begin(), chunk.end());
        if (sniff.size() < kSniffBytes) continue;
        const auto kind = media::audio_mime_for_extension(sniff);
        if (!kind) return give_up(failed("not_audio"));
        extension = kind->first;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return give_up(failed(disk_refused(IoError::from(ec, folder.string()))));
        auto created = open_temporary(folder, job.episode_id);
        if (!created) return give_up(failed(disk_refused(created.error())));
        file.emplace(std::move(*created));
        if (auto w = file->write_all(sniff); !w) return give_up(failed(disk_refused(w.error())));
        sniff.clear();
        sniff.shrink_to_fit();
    }
    // The body ended before there was enough to recognise. Nothing is on disk yet, so there is
    // nothing to give up.
    if (!file) return failed("not_audio");
    // A connection that closes early can look like a normal end; only the announced length reveals
    // the missing bytes.
    if (announced && transfer.received() != *announced) return give_up(failed("unreached"));
    // Before the rename, so the final name does not stand for data the system has yet to write
    // out.
    if (auto s = file->sync(); !s) return give_up(failed(disk_refused(s.error())));
    const auto partial = file->path();
    if (auto c = file->close(); !c) return give_up(failed(disk_refused(c.error())));
    // From here on `finish` is responsible for removing the partial.
    file.reset();

    // D. Finishing.
    return finish(env, job, folder, cancel, partial, extension, transfer.received());
}

}  // namespace larkspin::podcast::downloads
