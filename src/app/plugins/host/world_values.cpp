#include "app/plugins/host/world_values.hpp"

namespace larkspin::plugins::host::world_values {
namespace {

std::optional<std::uint32_t> optional_u32_of(const Value& v) {
    if (v.bits == 0) return std::nullopt;
    return static_cast<std::uint32_t>(v.items.at(0).bits);
}

Value optional_u32(std::optional<std::uint32_t> n) {
    return n ? Value::some(Value::unsigned_integer(*n)) : Value::none();
}

metadata_world::LyricsDocument lyrics_document(const Value& record) {
    return metadata_world::LyricsDocument{record.items.at(0).text,
                                          static_cast<metadata_world::LyricsFormat>(record.items.at(1).bits),
                                          optional_text_of(record.items.at(2))};
}

}  // namespace

Value text(std::string_view s) { return Value::string(std::string(s)); }

Value optional_text(const std::optional<std::string>& s) { return s ? Value::some(Value::string(*s)) : Value::none(); }

std::optional<std::string> optional_text_of(const Value& v) {
    if (v.bits == 0) return std::nullopt;
    return v.items.at(0).text;
}

MountPoint mount_point(const Value& record) {
    return MountPoint{record.items.at(0).text, optional_text_of(record.items.at(1)), record.items.at(2).text};
}

std::vector<PluginEntry> source_entries(const Value& list) {
    std::vector<PluginEntry> out;
    out.reserve(list.items.size());
    for (const Value& e : list.items)
        out.push_back(PluginEntry{e.items.at(0).text, e.items.at(1).text, optional_text_of(e.items.at(2))});
    return out;
}

std::vector<ResolvedTrack> source_tracks(const Value& list) {
    std::vector<ResolvedTrack> out;
    out.reserve(list.items.size());
    for (const Value& t : list.items) {
        out.push_back(ResolvedTrack{t.items.at(0).text, t.items.at(1).text, t.items.at(2).text,
                                    optional_text_of(t.items.at(3)), static_cast<std::uint32_t>(t.items.at(4).bits),
                                    optional_text_of(t.items.at(5)), optional_text_of(t.items.at(6))});
    }
    return out;
}

std::optional<canvas_world::Canvas> canvas(const Value& option) {
    if (option.bits == 0) return std::nullopt;
    const Value& record = option.items.at(0);
    return canvas_world::Canvas{record.items.at(0).text, optional_text_of(record.items.at(1))};
}

metadata_world::AlbumInfo album_details(const Value& record) {
    return metadata_world::AlbumInfo{optional_text_of(record.items.at(0)), optional_text_of(record.items.at(1)),
                                     optional_u32_of(record.items.at(2)), optional_text_of(record.items.at(3)),
                                     optional_text_of(record.items.at(4))};
}

std::optional<metadata_world::LyricsAnswer> lyrics_bundle(const Value& option) {
    if (option.bits == 0) return std::nullopt;
    const Value& bundle = option.items.at(0);
    metadata_world::LyricsAnswer out{lyrics_document(bundle.items.at(0)), {}};
    for (const Value& a : bundle.items.at(1).items) {
        out.associated.push_back(metadata_world::AssociatedLyricsDocument{
            static_cast<metadata_world::DocumentKind>(a.items.at(0).bits), lyrics_document(a.items.at(1))});
    }
    return out;
}

std::vector<Value> track_canvas_args(const canvas_world::TrackCanvasArgs& args) {
    return {text(args.artist), text(args.title), optional_text(args.album), optional_u32(args.duration_ms)};
}

Value track_query(const metadata_world::TrackQuery& query) {
    return Value::record({text(query.artist), text(query.title), optional_text(query.album),
                          optional_u32(query.duration_ms), optional_text(query.isrc)});
}

}  // namespace larkspin::plugins::host::world_values
