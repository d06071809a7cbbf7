#pragma once
// The plug-in worlds' values in the host's records and back: a call's arguments
// as the export takes them, its answer as the callers read it. The answers have
// passed the export's type check, so their shape is the world's.
#include <optional>
#include <string>
#include <vector>

#include "core/plugins/canvas_world.hpp"
#include "core/plugins/interface_records.hpp"
#include "core/plugins/metadata_world.hpp"
#include "core/wasm/component/abi_value.hpp"

namespace larkspin::plugins::host::world_values {

using Value = wasm::component::Value;

Value text(std::string_view s);
Value optional_text(const std::optional<std::string>& s);
std::optional<std::string> optional_text_of(const Value& v);

MountPoint mount_point(const Value& record);
std::vector<PluginEntry> source_entries(const Value& list);
std::vector<ResolvedTrack> source_tracks(const Value& list);
std::optional<canvas_world::Canvas> canvas(const Value& option);
metadata_world::AlbumInfo album_details(const Value& record);
std::optional<metadata_world::LyricsAnswer> lyrics_bundle(const Value& option);

std::vector<Value> track_canvas_args(const canvas_world::TrackCanvasArgs& args);
Value track_query(const metadata_world::TrackQuery& query);

}  // namespace larkspin::plugins::host::world_values
