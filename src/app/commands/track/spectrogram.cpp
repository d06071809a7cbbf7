// Track spectrograms: rendering one (a newer request cancels the one running)
// and cancelling the current one.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/spectrogram/track_spectrogram.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

namespace spectrogram = library::spectrogram;

// A request's place as the current job, taken as the call comes in, so that a
// cancel or a newer request after it comes after it; it keeps the jobs it was
// taken from while the call waits for a thread.
struct SpectrogramClaim {
    std::shared_ptr<spectrogram::SpectrogramJobs> jobs;
    std::optional<spectrogram::JobTicket> ticket;  // given back before `jobs` goes
};

SpectrogramClaim claim_spectrogram(const std::shared_ptr<framework::AppHandle>& app) {
    SpectrogramClaim claim;
    if (app && app->state) claim.jobs = app->state->try_get<spectrogram::SpectrogramJobs>();
    if (claim.jobs) claim.ticket.emplace(*claim.jobs);
    return claim;
}

tl::expected<std::optional<spectrogram::SpectrogramDto>, AppError> track_spectrogram(
    SpectrogramClaim claim, std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
    std::shared_ptr<spectrogram::SpectrogramJobs> jobs, std::int64_t track_id, std::optional<std::int64_t> width) {
    if (!claim.ticket) claim.ticket.emplace(*jobs);
    return spectrogram::track_spectrogram(app.get(), *state, *jobs, std::move(*claim.ticket), track_id, width);
}

void cancel_track_spectrogram(std::shared_ptr<spectrogram::SpectrogramJobs> jobs) { jobs->cancel_current(); }

}  // namespace

void register_spectrogram_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database, file metadata and decoding: blocking pool; the request becomes
    // the current job as the call comes in.
    table.add(claimed_blocking_command("track_spectrogram", claim_spectrogram, track_spectrogram, app_param,
                                       inject<AppState>("state"), inject<spectrogram::SpectrogramJobs>("jobs"),
                                       arg<std::int64_t>("trackId"), arg<std::optional<std::int64_t>>("width")));
    // Only sets a flag: answered at once on the calling thread.
    table.add(sync_command("cancel_track_spectrogram", cancel_track_spectrogram,
                           inject<spectrogram::SpectrogramJobs>("jobs")));
}

}  // namespace larkspin::commands
