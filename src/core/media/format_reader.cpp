/*
 * Chooses a track by scanning tracks() in order, so the earliest match wins; the returned pointer
 * refers into that list, and is null when nothing matches.
 */
#include "core/media/format_reader.hpp"

namespace larkspin::media {

const Track* FormatReader::first_track(CodecKind kind) const {
    for (const auto& t : tracks())
        if (t.params.kind == kind) return &t;
    return nullptr;
}

const Track* FormatReader::first_track_with_params(CodecKind kind) const {
    for (const auto& t : tracks())
        if (t.params.kind == kind && t.params.codec != codec::kNull) return &t;
    return nullptr;
}

const Track* FormatReader::default_track(CodecKind kind) const {
    for (const auto& t : tracks())
        if (t.params.kind == kind && t.is_default) return &t;
    return first_track_with_params(kind);
}

}  // namespace larkspin::media
