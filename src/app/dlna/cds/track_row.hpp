/*
 * Pairs a plain record with a constexpr table of its members' names, so that generic row-reading
 * code can fill it. Both functions are overloads chosen by the tag argument and sit in the
 * record's own namespace, where argument-dependent lookup can find them. Members that have to tell
 * absent from zero are optional; the others rely on the NULL rule declared at the end.
 */
#pragma once
// One served track as the browse statements read it, by column name; a NULL
// size, duration or text reads 0 or "".
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::dlna::cds {

struct DlnaTrackRow {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist_name;
    std::int64_t duration_ms = 0;
    std::int64_t file_size = 0;
    std::optional<std::int64_t> bitrate;  // kbit/s
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::string file_path;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> album_id;
};

// The strings are matched against column names, so a statement has to select or alias its columns
// to these exact spellings, and a new member needs an entry here to be filled.
constexpr auto describe(wire::Tag<DlnaTrackRow>) {
    return wire::record<DlnaTrackRow>(
        "DlnaTrackRow", wire::field("id", &DlnaTrackRow::id), wire::field("title", &DlnaTrackRow::title),
        wire::field("artist_name", &DlnaTrackRow::artist_name), wire::field("duration_ms", &DlnaTrackRow::duration_ms),
        wire::field("file_size", &DlnaTrackRow::file_size), wire::field("bitrate", &DlnaTrackRow::bitrate),
        wire::field("sample_rate", &DlnaTrackRow::sample_rate), wire::field("channels", &DlnaTrackRow::channels),
        wire::field("file_path", &DlnaTrackRow::file_path), wire::field("artwork_hash", &DlnaTrackRow::artwork_hash),
        wire::field("artwork_format", &DlnaTrackRow::artwork_format),
        wire::field("album_title", &DlnaTrackRow::album_title), wire::field("album_id", &DlnaTrackRow::album_id));
}
constexpr bool null_reads_zero(wire::Tag<DlnaTrackRow>) { return true; }

}  // namespace larkspin::dlna::cds
