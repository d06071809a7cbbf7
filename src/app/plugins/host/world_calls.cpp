// The call operations of PluginHost: each loads the plug-in, makes its store and
// linker, instantiates the component against the operation's world and calls
// one export, dropping everything when it returns.
#include <stdexcept>
#include <utility>

#include "app/plugins/host/plugin_host.hpp"
#include "app/plugins/host/world_values.hpp"
#include "core/plugins/world_types.hpp"

namespace larkspin::plugins::host {
namespace {

namespace values = world_values;
using Value = wasm::component::Value;
// The return type of every operation here: the answer, or the failure sorted by the stage at which
// the call ended.
template <class T>
using CallResult = tl::expected<T, PluginCallError>;

// What differs from one operation to the next. The two names are views, so the text behind them
// must last until the call returns; args go to the export, while artists go into the host state
// for the plug-in to ask for.
struct ExportCall {
    std::string_view interface_name;
    std::string_view function;
    std::vector<Value> args;
    std::vector<HostArtist> artists;
};

// Finds the type description that the component is checked against. The reference points into the
// table world_types() returns, so nothing is copied.
const WorldTypes& world_of_interface(std::string_view interface_name) {
    for (const WorldTypes& world : world_types()) {
        if (world.interface_name == interface_name) return world;
    }
    // Only the operations below name interfaces, and each names a world's.
    throw std::logic_error("no plug-in world exports " + std::string(interface_name));
}

// The export's value (none for a function without a result).
CallResult<std::optional<Value>> run_export(PluginHost& host, const PluginFolders& folders, std::string_view id,
                                            ExportCall call) {
    // The locals from here on depend on the ones before them: the instance uses the linker and the
    // store, and the linker uses the host state. C++ destroys them in reverse, so each goes before
    // what it relies on.
    auto plugin = host.load_plugin(folders, id);
    // Failures to load the plug-in or to build its host state are both reported as runtime errors;
    // the plug-in's code has not run yet.
    if (!plugin) return tl::unexpected(PluginCallError::runtime(plugin.error()));
    // Must come before the component is moved out of the plug-in below, since new_store reads the
    // plug-in as a whole.
    auto store = host.new_store(*plugin, folders, std::move(call.artists));
    if (!store) return tl::unexpected(PluginCallError::runtime(store.error()));
    const wasm::component::Linker linker = host.new_linker(*store->state);
    const WorldTypes& world = world_of_interface(call.interface_name);
    // The component is moved in, so the loaded plug-in cannot be instantiated a second time. The
    // world's interface and function list say what it has to export.
    auto instance = wasm::component::instantiate_component(
        *store->store, host.engine(), std::move(plugin->component), linker,
        wasm::component::WorldExport{world.interface_name, world.functions});
    if (!instance) return tl::unexpected(PluginCallError::instantiate(std::move(instance.error().message)));
    auto func = (*instance)->function(call.interface_name, call.function);
    // A function that cannot be looked up counts as an instantiation failure, because no export
    // has been called at that point.
    if (!func) return tl::unexpected(PluginCallError::instantiate(std::move(func.error().message)));
    auto answer = (*instance)->call(*func, call.args);
    // The call itself ended abnormally, which is kept apart from an error the plug-in chose to
    // return.
    if (!answer) return tl::unexpected(PluginCallError::trap(std::move(answer.error().message)));
    return std::move(*answer);
}

// A result<T, string>: its value, or the plug-in's own error text.
CallResult<Value> run_fallible_export(PluginHost& host, const PluginFolders& folders, std::string_view id,
                                      ExportCall call) {
    // Adds one step to run_export: it opens the result the export returned. Use it only for
    // exports declared to return a result, as it reads the answer as one.
    auto answer = run_export(host, folders, id, std::move(call));
    if (!answer) return tl::unexpected(std::move(answer.error()));
    Value& result = answer->value();
    // Zero bits mark the ok case, and the payload is items[0] in both cases. An error holding the
    // text "no match" has non-zero bits and becomes a plugin error with that same text; an ok
    // value is moved out as it is.
    if (result.bits != 0) return tl::unexpected(PluginCallError::plugin(std::move(result.items.at(0).text)));
    return std::move(result.items.at(0));
}

}  // namespace

// Calls run_export directly because this export returns its record plainly, with no error case to
// open.
CallResult<MountPoint> PluginHost::call_ui_manifest(const PluginFolders& folders, std::string_view id) {
    auto answer = run_export(*this, folders, id, {kUiInterface, kUiManifest, {}, {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return values::mount_point(answer->value());
}

// The path is the export's one argument. The artists are not passed to it; they travel through the
// host state of this call's store.
CallResult<std::string> PluginHost::call_ui_render(const PluginFolders& folders, std::string_view id,
                                                   std::string_view path, std::vector<HostArtist> artists) {
    auto answer = run_fallible_export(*this, folders, id, {kUiInterface, kUiRender, {values::text(path)}, std::move(artists)});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return std::move(answer->text);
}

// Event and payload are passed in that order, both as text; the payload is not parsed here.
CallResult<std::string> PluginHost::call_ui_event(const PluginFolders& folders, std::string_view id,
                                                  std::string_view event, std::string_view payload,
                                                  std::vector<HostArtist> artists) {
    auto answer = run_fallible_export(*this, folders, id,
                                      {kUiInterface, kUiOnEvent, {values::text(event), values::text(payload)},
                                       std::move(artists)});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return std::move(answer->text);
}

// Takes no arguments and no artists. The list is converted to PluginEntry values only after the
// error case has been ruled out.
CallResult<std::vector<PluginEntry>> PluginHost::call_list_entries(const PluginFolders& folders, std::string_view id) {
    auto answer = run_fallible_export(*this, folders, id, {kSourceInterface, kSourceListEntries, {}, {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return values::source_entries(*answer);
}

// The query goes to the plug-in as given, and the tracks it answers with are converted to
// ResolvedTrack values.
CallResult<std::vector<ResolvedTrack>> PluginHost::call_resolve(const PluginFolders& folders, std::string_view id,
                                                                std::string_view query) {
    auto answer = run_fallible_export(*this, folders, id, {kSourceInterface, kSourceResolve, {values::text(query)}, {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return values::source_tracks(*answer);
}

// Answers the text the plug-in gave, unchecked; a caller that needs a valid address has to test
// it.
CallResult<std::string> PluginHost::call_stream_url(const PluginFolders& folders, std::string_view id,
                                                    std::string_view track_id) {
    auto answer =
        run_fallible_export(*this, folders, id, {kSourceInterface, kSourceStreamUrl, {values::text(track_id)}, {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return std::move(answer->text);
}

// Two layers of absence: a failed call is the error, while a call that worked but found no canvas
// is an empty optional.
CallResult<std::optional<canvas_world::Canvas>> PluginHost::call_track_canvas(const PluginFolders& folders,
                                                                              std::string_view id,
                                                                              const canvas_world::TrackCanvasArgs& args) {
    auto answer = run_fallible_export(*this, folders, id,
                                      {canvas_world::kInterface, canvas_world::kTrackCanvas,
                                       values::track_canvas_args(args), {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return values::canvas(*answer);
}

// The caller picks the version, and the arguments are the same two texts for each of them. An
// unknown interface name throws from world_of_interface, but only after the plug-in has loaded and
// its store is built, so a load failure is reported first.
CallResult<metadata_world::AlbumInfo> PluginHost::call_album_info(const PluginFolders& folders, std::string_view id,
                                                                 std::string_view interface_name,
                                                                 const metadata_world::AlbumInfoArgs& args) {
    auto answer = run_fallible_export(*this, folders, id,
                                      {interface_name, metadata_world::kAlbumInfo,
                                       {values::text(args.artist), values::text(args.album)}, {}});
    if (!answer) return tl::unexpected(std::move(answer.error()));
    return values::album_details(*answer);
}

CallResult<std::optional<metadata_world::LyricsAnswer>> PluginHost::call_lyrics(const PluginFolders& folders,
                                                                                std::string_view id,
                                                                                const LyricsQuery& query) {
    namespace world = metadata_world;
    // Starts out as the version 2 call; the other branch below changes both the interface and the
    // arguments, which have to match each other.
    ExportCall call{world::kVersions[1].interface_name, world::kLyrics, {}, {}};
    if (const auto* v2 = std::get_if<world::LyricsArgsV2>(&query)) {
        // Version 2 takes two separate texts, artist first.
        call.args = {values::text(v2->artist), values::text(v2->title)};
    } else {
        call.interface_name = world::kVersions[2].interface_name;
        // Version 3 takes one argument, the whole query as a single value, so the list has one
        // item where version 2 has two.
        call.args = {values::track_query(std::get<world::TrackQuery>(query))};
    }
    auto answer = run_fallible_export(*this, folders, id, std::move(call));
    if (!answer) return tl::unexpected(std::move(answer.error()));
    // As with the canvas, lyrics that were not found are an empty optional and not an error.
    return values::lyrics_bundle(*answer);
}

}  // namespace larkspin::plugins::host
