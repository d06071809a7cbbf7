// The cancel_lyrics_prefetch command.
#include <memory>

#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/lyrics/prefetch_lyrics.hpp"
#include "app/lyrics/services.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

// Takes no state or handle, so what it cancels is tracked by the prefetch code itself. The bool is
// that code's own answer, passed on unchanged.
bool cancel_lyrics_prefetch() { return lyrics::lyrics_prefetch::cancel_lyrics_prefetch(); }

}  // namespace

void register_lyrics_prefetch_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Registered as synchronous, unlike the database commands of this folder.
    table.add(sync_command("cancel_lyrics_prefetch", cancel_lyrics_prefetch));
}

}  // namespace larkspin::commands
