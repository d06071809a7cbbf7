#pragma once
// The records with which the interface hands lyrics to the back end: the text
// that "save_lyrics" stores for a track, and the options of writing a lyric
// document as text. Read only.
#include <cstdint>
#include <string>

#include "core/lyrics/format.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::lyrics {

// Where saved lyrics go.
enum class LyricsDestination : std::uint8_t { Tag, Sidecar, DbOnly };

struct SaveLyricsPayload {
    std::string content;
    Format format = Format::Plain;
    LyricsDestination destination = LyricsDestination::Tag;
    bool operator==(const SaveLyricsPayload&) const = default;
};

struct LyricsWriteOptions {
    bool translations = false;  // write translations into LRC output
    bool operator==(const LyricsWriteOptions&) const = default;
};

constexpr auto describe(wire::Tag<LyricsDestination>) {
    return wire::enumeration<LyricsDestination>("LyricsDestination", {{LyricsDestination::Tag, "tag"},
                                                                      {LyricsDestination::Sidecar, "sidecar"},
                                                                      {LyricsDestination::DbOnly, "db_only"}})
        .accepting_single_key_object();
}

constexpr auto describe(wire::Tag<SaveLyricsPayload>) {
    using P = SaveLyricsPayload;
    return wire::record<P>("SaveLyricsPayload", wire::field("content", &P::content),
                           wire::field("format", &P::format),
                           wire::field("destination", &P::destination).default_init());
}

constexpr auto describe(wire::Tag<LyricsWriteOptions>) {
    return wire::record<LyricsWriteOptions>("LyricsWriteOptions",
                                            wire::field("translations", &LyricsWriteOptions::translations).default_init());
}

}  // namespace larkspin::lyrics
