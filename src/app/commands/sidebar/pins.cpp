// Pinning albums, artists and playlists to the sidebar and listing the pins.
#include <memory>
#include <vector>

#include "app/commands/sidebar/sidebar_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/preferences/sidebar_pins.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"

namespace larkspin::commands {

namespace {

using sidebar_pins::SidebarPinView;

tl::expected<void, AppError> set_sidebar_pin(std::shared_ptr<AppState> state, PinKind kind, std::int64_t id,
                                             bool pinned) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto done = pinned ? sidebar_pin::pin(**leased, kind, id, clock::now_ms()) : sidebar_pin::unpin(**leased, kind, id);
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

// The rows are mapped after the query has finished (the mapping looks at files on
// disk), so the list is the table as it was at query time.
tl::expected<std::vector<SidebarPinView>, AppError> list_sidebar_pins(std::shared_ptr<AppState> state) {
    auto active = state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state->paths().profile_artwork_dir(profile_id);
    const auto metadata_dir = state->paths().metadata_artwork_dir();

    auto rows = sidebar_pins::query_rows(*leased);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    auto mapped = base::run_blocking_task([&] {
        std::vector<SidebarPinView> entries;
        entries.reserve(rows->size());
        for (const auto& row : *rows) {
            if (auto entry = sidebar_pins::pin_record(row, artwork_dir, metadata_dir))
                entries.push_back(std::move(*entry));
        }
        return entries;
    });
    if (!mapped) return tl::unexpected(AppError::other("sidebar pins join: " + mapped.error()));
    return std::move(*mapped);
}

}  // namespace

void register_sidebar_pin_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Profile database statements and file checks: blocking pool.
    table.add(async_blocking_command("set_sidebar_pin", set_sidebar_pin, inject<AppState>("state"),
                                     arg<PinKind>("kind"), arg<std::int64_t>("id"), arg<bool>("pinned")));
    table.add(async_blocking_command("list_sidebar_pins", list_sidebar_pins, inject<AppState>("state")));
}

}  // namespace larkspin::commands
