// The list_library_tracks command.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/library/library_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/library/search/track_search.hpp"
#include "app/library/tracks/library_tracks.hpp"
#include "app/library/tracks/likes.hpp"
#include "app/library/tracks/ratings.hpp"
#include "app/library/tracks/track_detail.hpp"
#include "app/library/tracks/track_lists.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::commands {

namespace {

using OptId = std::optional<std::int64_t>;
using OptText = std::optional<std::string>;

// Returns whatever the library function returns, since the return type is deduced. An argument the
// caller left out travels on as an empty optional, so its meaning is settled in the library code
// and not here.
auto list_library_tracks(std::shared_ptr<AppState> state, OptId library_id, OptText source,
                                   OptText order_by, OptText direction) {
    // The library:: qualifier is needed: the bare name would find this wrapper, which takes a
    // shared pointer.
    return library::list_library_tracks(*state, library_id, source, order_by, direction);
}

}  // namespace

void register_library_track_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // The argument descriptors stand in the order of the handler's parameters. Three of them have
    // the same type, so swapping orderBy and direction would still compile.
    table.add(async_blocking_command("list_library_tracks", list_library_tracks, state,
                                     arg<OptId>("libraryId"), arg<OptText>("source"), arg<OptText>("orderBy"),
                                     arg<OptText>("direction")));
}

}  // namespace larkspin::commands
