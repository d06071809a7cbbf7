// PluginHost's side of the enricher calls: a request's JSON argument read into
// the export's arguments, the call made with the plug-in's lock held, and the
// answer written as the look-ups read it.
#include <stdexcept>
#include <string>

#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/plugin_services.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::plugins::host {
namespace {

namespace world = metadata_world;

// A request the look-ups never make is the program's own fault: it fails the task.
template <class T>
T enricher_argument(const EnricherRequest& request) {
    auto parsed = wire::from_json<T>(request.argument_json);
    // The text names the plug-in, the function and the parse error. The throw passes through
    // call_enricher, whose lock guard is released as the stack unwinds.
    if (!parsed) {
        throw std::invalid_argument("plugin " + request.plugin_id + ": " + request.function + " argument: " +
                                    parsed.error());
    }
    return std::move(*parsed);
}

// True for the interface name of each listed metadata version. It says nothing about which
// functions that version has, so call_enricher tests the function separately.
bool is_enricher_interface(std::string_view interface_name) {
    for (const auto& version : world::kVersions) {
        if (version.interface_name == interface_name) return true;
    }
    return false;
}

}  // namespace

// Picks the call by interface and function together, then reads the argument as that call's type.
// A call that ran and failed comes back as a PluginCallError; a request that fits no branch, or an
// argument that does not parse, throws.
tl::expected<std::string, PluginCallError> PluginHost::call_enricher(const EnricherRequest& request) {
    const PluginFolders& folders = shared_folders();
    // Taken before the argument is read and held until the return, so the whole call and the
    // writing of its answer happen under the lock.
    const PluginLocks::Guard held = plugin_locks().lock_plugin(request.plugin_id);
    const std::string_view interface_name = request.interface_name;
    if (interface_name == canvas_world::kInterface && request.function == canvas_world::kTrackCanvas) {
        auto canvas = call_track_canvas(folders, request.plugin_id,
                                        enricher_argument<canvas_world::TrackCanvasArgs>(request));
        if (!canvas) return tl::unexpected(std::move(canvas.error()));
        // Only the address goes out: a canvas becomes its url as a JSON string, no canvas becomes
        // null.
        return wire::to_json(*canvas ? std::optional<std::string>((*canvas)->url) : std::nullopt);
    }
    // One branch serves every listed version, so the interface name is passed on to choose the
    // export.
    if (is_enricher_interface(interface_name) && request.function == world::kAlbumInfo) {
        auto info = call_album_info(folders, request.plugin_id, interface_name,
                                    enricher_argument<world::AlbumInfoArgs>(request));
        if (!info) return tl::unexpected(std::move(info.error()));
        // Wrapped in a filled optional, so a successful answer here is a record and not null.
        return wire::to_json(std::optional<world::AlbumInfo>(std::move(*info)));
    }
    // Lyrics are matched to one exact version because the argument's shape differs: kVersions[1]
    // sends artist and title, kVersions[2] the whole query.
    if (request.function == world::kLyrics && interface_name == world::kVersions[1].interface_name) {
        auto lyrics = call_lyrics(folders, request.plugin_id, enricher_argument<world::LyricsArgsV2>(request));
        if (!lyrics) return tl::unexpected(std::move(lyrics.error()));
        return wire::to_json(*lyrics);
    }
    if (request.function == world::kLyrics && interface_name == world::kVersions[2].interface_name) {
        // Passing the inner query selects the TrackQuery side of LyricsQuery, which makes
        // call_lyrics use the version 3 interface.
        auto lyrics = call_lyrics(folders, request.plugin_id, enricher_argument<world::LyricsArgsV3>(request).query);
        if (!lyrics) return tl::unexpected(std::move(lyrics.error()));
        return wire::to_json(*lyrics);
    }
    // Also reached by a known interface asked for a function it has no branch for, such as lyrics
    // on kVersions[0].
    throw std::invalid_argument("no enricher call " + request.interface_name + "#" + request.function);
}

}  // namespace larkspin::plugins::host
