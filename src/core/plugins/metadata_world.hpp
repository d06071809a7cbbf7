/*
 * Pairs plain argument and answer structs with constexpr describe overloads that tie struct
 * members to wire field names and enumerators to wire strings. Argument records hold what goes
 * into a plug-in call, answer records what comes back. Nested types have overloads of their own,
 * so a lyrics answer is described in steps, from the answer through its associated entries down to
 * the single documents. The overloads sit in the namespace of their types, where
 * argument-dependent lookup on the tag can find them.
 */
#pragma once
// Metadata plug-ins: their three world versions (asked in this order), the
// "album-info" function, the same record in every version, and the "lyrics"
// function of versions 2 and 3.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::plugins::metadata_world {

// Both views point at text they do not own; the string literals in the table below live as long as
// the program.
struct Version {
    std::string_view world;
    std::string_view interface_name;
};

// The size is written out: a fourth row without raising the 3 does not compile, and a removed row
// without lowering it leaves an entry with empty views.
inline constexpr std::array<Version, 3> kVersions = {{
    {"larkspin:metadata/v1", "larkspin:metadata/enricher@1.1.0"},
    {"larkspin:metadata/v2", "larkspin:metadata/enricher@2.0.0"},
    {"larkspin:metadata/v3", "larkspin:metadata/enricher@3.0.0"},
}};

inline constexpr std::string_view kAlbumInfo = "album-info";

struct AlbumInfoArgs {
    std::string artist;
    std::string album;
};

// The answer of "album-info" when the plug-in knows the album (else null).
struct AlbumInfo {
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    // An empty optional means the count is not given, which differs from a given count of 0.
    std::optional<std::uint32_t> track_count;
    std::optional<std::string> motion_cover_url;
    std::optional<std::string> motion_cover_tall_url;
};

// The quoted names form the wire contract, so renaming a C++ member leaves the wire unchanged,
// while editing a string changes it.
constexpr auto describe(wire::Tag<AlbumInfoArgs>) {
    return wire::record<AlbumInfoArgs>("AlbumInfoArgs", wire::field("artist", &AlbumInfoArgs::artist),
                                       wire::field("album", &AlbumInfoArgs::album));
}

// Wire names use hyphens where members use underscores: cover_url travels as "cover-url".
constexpr auto describe(wire::Tag<AlbumInfo>) {
    return wire::record<AlbumInfo>(
        "AlbumInfo", wire::field("description", &AlbumInfo::description),
        wire::field("cover-url", &AlbumInfo::cover_url), wire::field("track-count", &AlbumInfo::track_count),
        wire::field("motion-cover-url", &AlbumInfo::motion_cover_url),
        wire::field("motion-cover-tall-url", &AlbumInfo::motion_cover_tall_url));
}

inline constexpr std::string_view kLyrics = "lyrics";

// Version 2 takes the artist and the title.
struct LyricsArgsV2 {
    std::string artist;
    std::string title;
};

// Version 3 takes one `track-query` record.
struct TrackQuery {
    std::string artist;
    std::string title;
    std::optional<std::string> album;
    // An unsigned 32-bit count of milliseconds ends at 4294967295, a little under 50 days; a track
    // of 3:20 is 200000.
    std::optional<std::uint32_t> duration_ms;
    std::optional<std::string> isrc;
};

// The wrapper adds one level: the artist sits at query.artist here but directly at artist in
// version 2, so the two argument records are not interchangeable.
struct LyricsArgsV3 {
    TrackQuery query;
};

// The format a plug-in declares for a lyrics text.
enum class LyricsFormat : std::uint8_t { Plain, Lrc, EnhancedLrc, Ttml };

enum class DocumentKind : std::uint8_t { Translation, Pronunciation };

struct LyricsDocument {
    std::string content;
    LyricsFormat format = LyricsFormat::Plain;
    std::optional<std::string> language;
};

struct AssociatedLyricsDocument {
    DocumentKind kind = DocumentKind::Translation;
    LyricsDocument document;
};

// The answer of "lyrics" when the plug-in has lyrics (else null).
struct LyricsAnswer {
    LyricsDocument primary;
    // Empty when the plug-in has a primary text but no translation or pronunciation to go with it.
    std::vector<AssociatedLyricsDocument> associated;
};

constexpr auto describe(wire::Tag<LyricsArgsV2>) {
    return wire::record<LyricsArgsV2>("LyricsArgsV2", wire::field("artist", &LyricsArgsV2::artist),
                                      wire::field("title", &LyricsArgsV2::title));
}

constexpr auto describe(wire::Tag<TrackQuery>) {
    return wire::record<TrackQuery>("TrackQuery", wire::field("artist", &TrackQuery::artist),
                                    wire::field("title", &TrackQuery::title), wire::field("album", &TrackQuery::album),
                                    wire::field("duration-ms", &TrackQuery::duration_ms),
                                    wire::field("isrc", &TrackQuery::isrc));
}

constexpr auto describe(wire::Tag<LyricsArgsV3>) {
    return wire::record<LyricsArgsV3>("LyricsArgsV3", wire::field("query", &LyricsArgsV3::query));
}

// The strings, not the numeric values, name the formats here, so a new enumerator needs its own
// row in this list.
constexpr auto describe(wire::Tag<LyricsFormat>) {
    return wire::enumeration<LyricsFormat>("LyricsFormat", {{LyricsFormat::Plain, "plain"},
                                                            {LyricsFormat::Lrc, "lrc"},
                                                            {LyricsFormat::EnhancedLrc, "enhanced-lrc"},
                                                            {LyricsFormat::Ttml, "ttml"}});
}

constexpr auto describe(wire::Tag<DocumentKind>) {
    return wire::enumeration<DocumentKind>(
        "DocumentKind", {{DocumentKind::Translation, "translation"}, {DocumentKind::Pronunciation, "pronunciation"}});
}

constexpr auto describe(wire::Tag<LyricsDocument>) {
    return wire::record<LyricsDocument>("LyricsDocument", wire::field("content", &LyricsDocument::content),
                                        wire::field("format", &LyricsDocument::format),
                                        wire::field("language", &LyricsDocument::language));
}

constexpr auto describe(wire::Tag<AssociatedLyricsDocument>) {
    return wire::record<AssociatedLyricsDocument>("AssociatedLyricsDocument",
                                                  wire::field("kind", &AssociatedLyricsDocument::kind),
                                                  wire::field("document", &AssociatedLyricsDocument::document));
}

// The primary document is not optional, so a plug-in without lyrics is expressed by a null answer
// rather than by an answer lacking this field.
constexpr auto describe(wire::Tag<LyricsAnswer>) {
    return wire::record<LyricsAnswer>("LyricsAnswer", wire::field("primary", &LyricsAnswer::primary),
                                      wire::field("associated", &LyricsAnswer::associated));
}

}  // namespace larkspin::plugins::metadata_world
