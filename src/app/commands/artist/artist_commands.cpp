// Thin layers over the metadata module's artist enrichment. They ask services,
// download pictures and run statements, so each runs on the blocking pool.
#include "app/commands/artist/artist_commands.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "app/dispatch/command_builder.hpp"
#include "app/metadata/artist_commands.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

auto enrich_artist_by_name(std::shared_ptr<AppState> state, std::string name) {
    return metadata::enrich_artist_by_name(*state, name);
}
auto enrich_artist_deezer(std::shared_ptr<AppState> state, std::int64_t artist_id) {
    return metadata::enrich_artist_deezer(*state, artist_id);
}

}  // namespace

void register_metadata_artist_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("enrich_artist_by_name", enrich_artist_by_name, state, arg<std::string>("name")));
    table.add(async_blocking_command("enrich_artist_deezer", enrich_artist_deezer, state,
                                     arg<std::int64_t>("artistId")));
}

}  // namespace larkspin::commands
