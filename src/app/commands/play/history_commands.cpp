// The listening-history commands: thin layers over the library module. The
// statements and thumbnail checks block, so every command runs on the blocking
// pool.
#include "app/commands/play/play_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include "app/dispatch/command_builder.hpp"
#include "app/library/history/play_history.hpp"
#include "app/state/app_state.hpp"

namespace larkspin::commands {

namespace {

using HistoryOptInt = std::optional<std::int64_t>;

// Each handler takes the shared state from the dispatcher, dereferences it and passes the caller's
// arguments on unchanged to the library's history functions. No limit or time bound is checked or
// clamped on the way, so zero, negative or empty values reach the library as sent. The auto return
// types carry the library's own result types through to the command table.
auto play_history_months(std::shared_ptr<AppState> state) { return library::history::play_history_months(*state); }
auto list_play_history(std::shared_ptr<AppState> state, HistoryOptInt before_ms, HistoryOptInt after_ms,
                      std::int64_t limit) {
    return library::history::list_play_history(*state, before_ms, after_ms, limit);
}
auto list_recent_plays(std::shared_ptr<AppState> state, HistoryOptInt library_id, std::int64_t limit) {
    return library::history::list_recent_plays(*state, library_id, limit);
}

}  // namespace

void register_history_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // One injection descriptor serves all three registrations.
    const auto state = inject<AppState>("state");
    table.add(async_blocking_command("play_history_months", play_history_months, state));
    // Both bounds have the same optional type, so swapping them here would still compile; keep
    // them in the handler's order.
    table.add(async_blocking_command("list_play_history", list_play_history, state, arg<HistoryOptInt>("beforeMs"),
                                     arg<HistoryOptInt>("afterMs"), arg<std::int64_t>("limit")));
    table.add(async_blocking_command("list_recent_plays", list_recent_plays, state, arg<HistoryOptInt>("libraryId"),
                                     arg<std::int64_t>("limit")));
}

}  // namespace larkspin::commands
