// The tag workshop's apply and undo. Both read, hash and rewrite files one after
// the other and wait for folder scans between them, so each runs whole on the
// blocking pool.
#include "app/commands/tag/tag_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/library/tag_workshop/apply.hpp"
#include "app/library/tag_workshop/undo.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using tag_workshop::CoverRequest;
using tag_workshop::TrackWrite;

// Applies a batch of tag changes to files and undoes an earlier batch, both through the tag
// workshop module. Applying gathers the arguments into one ApplyRequest, while undoing needs just
// the profile and batch ids. Both hand over the audio engine and the app handle as raw pointers;
// the shared_ptr parameters keep those objects alive until the call returns, so the module must
// not keep the pointers beyond it.
auto tag_workshop_apply(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                        std::shared_ptr<framework::AppHandle> app, std::int64_t profile_id,
                        std::vector<TrackWrite> changes, std::string label, std::optional<std::string> release_mbid,
                        std::optional<CoverRequest> cover) {
    // Filled by position, in the order profile, changes, label, release id, cover. The arguments
    // are moved from here, so later code has to read them from request.
    const tag_workshop::ApplyRequest request{profile_id, std::move(changes), std::move(label), std::move(release_mbid),
                                             std::move(cover)};
    return tag_workshop::apply_batch(*state, engine.get(), app.get(), request);
}

// The profile id comes before the batch id, here and in undo_batch. Both are 64-bit integers, so a
// swap would compile and name the wrong batch.
auto tag_workshop_undo(std::shared_ptr<AppState> state, std::shared_ptr<audio::AudioEngine> engine,
                       std::shared_ptr<framework::AppHandle> app, std::int64_t profile_id, std::int64_t batch_id) {
    return tag_workshop::undo_batch(*state, engine.get(), app.get(), profile_id, batch_id);
}

}  // namespace

void register_tag_workshop_write_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // Engine and state descriptors are shared by both registrations, which keeps their injection
    // names identical.
    const auto engine = inject<audio::AudioEngine>("engine");
    table.add(async_blocking_command("tag_workshop_apply", tag_workshop_apply, state, engine, app_param,
                                     arg<std::int64_t>("profileId"), arg<std::vector<TrackWrite>>("changes"),
                                     arg<std::string>("label"), arg<std::optional<std::string>>("releaseMbid"),
                                     arg<std::optional<CoverRequest>>("cover")));
    table.add(async_blocking_command("tag_workshop_undo", tag_workshop_undo, state, engine, app_param,
                                     arg<std::int64_t>("profileId"), arg<std::int64_t>("batchId")));
}

}  // namespace larkspin::commands
