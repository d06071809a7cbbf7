/*
 * Answers a spectrogram request from the track's row through to the wire record. The track id
 * gives a stored path, the path a local file, and the file's size and time the key for the cache.
 * On a miss the file is rendered under the request's job ticket, whose token is shared with the
 * task entry and the renderer, so either a newer request or a cancel stops the decoding. A
 * finished picture is stored before it is returned.
 */
#include "app/library/spectrogram/track_spectrogram.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/library/select_rows.hpp"
#include "app/library/spectrogram/render_file.hpp"
#include "app/netlib/track_availability.hpp"
#include "app/state/app_state.hpp"
#include "app/tasks/registry.hpp"
#include "core/base/blocking_task.hpp"
#include "core/io/local_path.hpp"
#include "core/text/base64.hpp"

namespace larkspin::library::spectrogram {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultWidth = 900;
constexpr std::int64_t kMinWidth = 64;
constexpr std::int64_t kMaxWidth = 2048;
constexpr std::string_view kPanicPrefix = "spectrogram task panicked: ";

struct SpectrogramTrackRow {
    std::string file_path;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> title;
};

constexpr auto describe(wire::Tag<SpectrogramTrackRow>) {
    return wire::record<SpectrogramTrackRow>("SpectrogramTrackRow",
                                             wire::field("file_path", &SpectrogramTrackRow::file_path),
                                             wire::field("duration_ms", &SpectrogramTrackRow::duration_ms),
                                             wire::field("title", &SpectrogramTrackRow::title));
}

// An unknown id is an error here, not an empty answer, since none already means that the request
// was overtaken.
tl::expected<SpectrogramTrackRow, AppError> spectrogram_track(const AppState& state, std::int64_t track_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto rows = select_rows<SpectrogramTrackRow>(**pool, "SELECT file_path, duration_ms, title FROM track WHERE id = ?",
                                                 track_id);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    if (rows->empty()) return tl::unexpected(AppError::other("track " + std::to_string(track_id) + " not found"));
    return std::move(rows->front());
}

// The size is required, while an unreadable modification time only leaves that part of the key
// empty; two such keys then compare by path and size.
tl::expected<CacheKey, AppError> cache_key_for(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return tl::unexpected(AppError::other(ec.message()));
    CacheKey key{path, static_cast<std::uint64_t>(size), std::nullopt};
    const auto modified = fs::last_write_time(path, ec);
    if (!ec) {
        // The count is relative to the file clock's own epoch, which is enough because keys are
        // only compared for equality.
        key.modified_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    }
    return key;
}

SpectrogramDto dto_for(const larkspin::analysis::Spectrogram& rendered) {
    const auto& picture = rendered.picture;
    std::optional<double> cutoff;
    // The cutoff is passed on only with a Wall verdict; with any other verdict the field stays
    // empty.
    if (rendered.bandwidth.verdict == larkspin::analysis::WallVerdict::Wall) cutoff = rendered.bandwidth.cutoff_hz;
    return SpectrogramDto{picture.sample_rate,
                          picture.columns,
                          picture.rows,
                          picture.seconds_per_column,
                          picture.duration_seconds,
                          larkspin::analysis::kSpectrogramRangeDb,
                          text::base64_encode(picture.cells),
                          cutoff};
}

// A failure inside the render answers as an error instead of ending the worker.
tl::expected<std::optional<larkspin::analysis::Spectrogram>, std::string> guarded_render(const RenderRequest& request) {
    // Two layers of result come back: the outer error says that the task itself failed and gets
    // the prefix, the inner one is render_file's own answer and passes through unchanged.
    auto rendered = base::run_blocking_task([&] { return render_file(request); });
    if (!rendered) return tl::unexpected(std::string(kPanicPrefix) + rendered.error());
    return std::move(*rendered);
}

}  // namespace

std::uint32_t spectrogram_width(std::optional<std::int64_t> asked) {
    if (!asked) return kDefaultWidth;
    // 30 and negative widths become 64, 600 stays and 5000 becomes 2048. Clamping in 64 bits
    // before the cast keeps a negative or huge number from wrapping.
    return static_cast<std::uint32_t>(std::clamp(*asked, kMinWidth, kMaxWidth));
}

tl::expected<std::optional<SpectrogramDto>, AppError> track_spectrogram(const framework::AppHandle* app,
                                                                        const AppState& state, SpectrogramJobs& jobs,
                                                                        std::int64_t track_id,
                                                                        std::optional<std::int64_t> width) {
    // The ticket is taken here, before the database is read, so even a request that ends in an
    // error or a cache hit has cancelled the job before it.
    return track_spectrogram(app, state, jobs, JobTicket(jobs), track_id, width);
}

// Owns the ticket by value, so the slot is given back on every return below.
tl::expected<std::optional<SpectrogramDto>, AppError> track_spectrogram(const framework::AppHandle* app,
                                                                        const AppState& state, SpectrogramJobs& jobs,
                                                                        JobTicket job, std::int64_t track_id,
                                                                        std::optional<std::int64_t> width) {
    auto track = spectrogram_track(state, track_id);
    if (!track) return tl::unexpected(std::move(track.error()));
    const auto local = netlib::local_path_for(track->file_path, netlib::cached_copy_path);
    if (!local) return tl::unexpected(netlib::network_track_not_cached_error());

    auto key = cache_key_for(*local);
    if (!key) return tl::unexpected(std::move(key.error()));
    // The width is not part of the key: any width is served the stored picture.
    if (auto hit = jobs.cached(*key)) return *hit;
    // Checked after the cache, so an overtaken request still gets a stored picture, and before the
    // task starts, so it leaves no task entry. From here on the renderer reads the flag.
    if (job.overtaken()) return std::nullopt;

    std::optional<TaskHandle> task;
    if (app != nullptr) {
        // The callback gets this job's token, the same flag the render polls.
        task = tasks::start_if_managed(*app, TaskKind::Spectrogram, 0,
                                       tasks::raise_cancel_flag(job.token()));
    }
    if (task && track->title) task->set_detail(*track->title);

    // Holds raw pointers into `task` and `job`; both live until this function returns, and the
    // render has ended by then.
    const RenderRequest request{*local, spectrogram_width(width), track->duration_ms, task ? &*task : nullptr,
                                job.token().get()};
    auto picture = guarded_render(request);
    if (!picture) return tl::unexpected(AppError::other(std::move(picture.error())));
    if (!*picture) return std::nullopt;
    // The cache shares this immutable object with later lookups, while the caller gets a copy.
    auto dto = std::make_shared<const SpectrogramDto>(dto_for(**picture));
    // The key was made before decoding. If the file's size or time changed meanwhile, the next
    // request builds a different key and renders again.
    jobs.store(std::move(*key), dto);
    return *dto;
}

}  // namespace larkspin::library::spectrogram
