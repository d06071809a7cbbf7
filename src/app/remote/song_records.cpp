/*
 * Converts a song's clip between JSON and its three states, reading through a generic value so
 * that unexpected kinds are tolerated.
 */
#include "app/remote/song_records.hpp"

#include "core/wire/codec.hpp"
#include "core/wire/json_writer.hpp"
#include "core/wire/value.hpp"

namespace larkspin::remote {

bool SongClip::read_json(wire::JsonReader& r, SongClip& out) {
    wire::Value value;
    if (!wire::Value::read_json(r, value)) return false;
    // Clears whatever the caller passed in; a number or string then simply stays Unstated.
    out = SongClip{};
    if (value.is_null()) {
        out.state = State::NoClip;
    } else if (value.is_object()) {
        out.state = State::Present;
        if (const auto* format = value["format"].if_string()) out.format = *format;
        if (const auto* size = value["byte_size"].if_int()) out.byte_size = *size;
    }
    return true;
}

void SongClip::write_json(wire::JsonWriter& w) const {
    // NoClip and Unstated both become null here, so SongItem's description omits an Unstated clip
    // beforehand to keep them apart.
    if (state != State::Present) {
        w.null();
        return;
    }
    w.begin_object();
    if (format) {
        w.key("format");
        w.string(*format);
    }
    if (byte_size) {
        w.key("byte_size");
        w.integer(*byte_size);
    }
    w.end_object();
}

}  // namespace larkspin::remote
