#pragma once
// The spectrogram of one library track: looked up, served from the recent
// results when the file is unchanged, otherwise rendered with a cancellable
// background task. Blocking: runs on a blocking worker.
#include <cstdint>
#include <optional>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/spectrogram/spectrogram_dto.hpp"
#include "app/library/spectrogram/spectrogram_jobs.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::spectrogram {

// 900 columns when none is asked for, else the asked width kept within 64..2048.
std::uint32_t spectrogram_width(std::optional<std::int64_t> asked);

// None when a newer request or a cancel overtook this one. `app` may be null
// (no task entry then).
tl::expected<std::optional<SpectrogramDto>, AppError> track_spectrogram(const framework::AppHandle* app,
                                                                        const AppState& state, SpectrogramJobs& jobs,
                                                                        std::int64_t track_id,
                                                                        std::optional<std::int64_t> width);

// track_spectrogram as the current job under `job`, taken from `jobs` when the
// request was made.
tl::expected<std::optional<SpectrogramDto>, AppError> track_spectrogram(const framework::AppHandle* app,
                                                                        const AppState& state, SpectrogramJobs& jobs,
                                                                        JobTicket job, std::int64_t track_id,
                                                                        std::optional<std::int64_t> width);

}  // namespace larkspin::library::spectrogram
