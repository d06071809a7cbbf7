/*
 * Converts a song's clip between its three states and JSON: an object when present, false when not
 * stated, null when there is none.
 */
#include "app/remote/sync_records.hpp"

#include "core/wire/json_reader.hpp"
#include "core/wire/json_writer.hpp"

namespace larkspin::remote {

void SongClip::write_json(wire::JsonWriter& w) const {
    wire::Value out;
    if (state == State::Present) {
        out = wire::Value::object();
        if (format) out.set("format", *format);
        if (byte_size) out.set("byte_size", *byte_size);
    } else if (state == State::NotStated) {
        out = false;
    }
    out.write_json(w);
}

bool SongClip::read_json(wire::JsonReader& r, SongClip& out) {
    wire::Value value;
    if (!wire::Value::read_json(r, value)) return false;
    // Resets everything first, so a reused `out` keeps no old format or size. Only malformed JSON
    // fails; a value neither null nor object leaves the default state.
    out = SongClip{};
    if (value.is_null()) {
        out.state = State::None;
    } else if (value.is_object()) {
        out.state = State::Present;
        // A member that is missing or of another type stays unset without failing the record.
        if (const auto* format = value["format"].if_string()) out.format = *format;
        if (const auto* size = value["byte_size"].if_int()) out.byte_size = *size;
    }
    return true;
}

}  // namespace larkspin::remote
