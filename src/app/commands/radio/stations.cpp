// Adding a station of the user's own: a playlist file picked on disk, or an
// address probed for the stream it plays. Both read from outside and block, so
// they run on the blocking pool; neither touches a database or the player.
#include <string>
#include <vector>

#include "app/commands/radio/radio_commands.hpp"
#include "app/commands/caller_path.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/radio/playlist_file.hpp"
#include "app/radio/station_probe.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::commands {
namespace {

tl::expected<std::vector<radio_playlist::PlaylistFileEntry>, AppError> web_radio_read_playlist_file(std::string path) {
    if (auto file = caller_path("path", path); !file) return tl::unexpected(std::move(file.error()));
    // The read runs as a blocking task; one that throws did not complete.
    auto read = base::run_blocking_task([&] { return radio::read_playlist_file(path); });
    if (!read) return tl::unexpected(AppError::other("playlist read join: " + read.error()));
    return std::move(*read);
}

tl::expected<radio::RadioProbe, AppError> web_radio_probe_url(std::string url) { return radio::probe_station(url); }

}  // namespace

void register_radio_station_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    table.add(async_blocking_command("web_radio_read_playlist_file", web_radio_read_playlist_file,
                                     arg<std::string>("path")));
    table.add(async_blocking_command("web_radio_probe_url", web_radio_probe_url, arg<std::string>("url")));
}

}  // namespace larkspin::commands
