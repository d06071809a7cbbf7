// The tag workshop's reading commands. Each is a thin layer over the library
// module; the statements and file reads block, so every command runs on the
// blocking pool, where a command's files are read one after another.
#include "app/commands/tag/tag_commands.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/library/tag_workshop/history.hpp"
#include "app/library/tag_workshop/open.hpp"
#include "app/library/tag_workshop/preview.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

auto tag_workshop_open(std::shared_ptr<AppState> state, std::int64_t profile_id, tag_workshop::WorkshopSource source) {
    return tag_workshop::open_source(*state, profile_id, source);
}

auto tag_workshop_preview(std::shared_ptr<AppState> state, std::int64_t profile_id,
                          std::vector<tag_workshop::TrackChange> changes) {
    return tag_workshop::preview_changes(*state, profile_id, changes);
}

auto tag_workshop_batches(std::shared_ptr<AppState> state, std::int64_t profile_id) {
    return tag_workshop::list_batches(*state, profile_id);
}

auto tag_workshop_batch_files(std::shared_ptr<AppState> state, std::int64_t profile_id, std::int64_t batch_id) {
    return tag_workshop::batch_files(*state, profile_id, batch_id);
}

}  // namespace

void register_tag_workshop_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto profile = arg<std::int64_t>("profileId");
    table.add(async_blocking_command("tag_workshop_open", tag_workshop_open, state, profile,
                                     arg<tag_workshop::WorkshopSource>("source")));
    table.add(async_blocking_command("tag_workshop_preview", tag_workshop_preview, state, profile,
                                     arg<std::vector<tag_workshop::TrackChange>>("changes")));
    table.add(async_blocking_command("tag_workshop_batches", tag_workshop_batches, state, profile));
    table.add(async_blocking_command("tag_workshop_batch_files", tag_workshop_batch_files, state, profile,
                                     arg<std::int64_t>("batchId")));
}

}  // namespace larkspin::commands
