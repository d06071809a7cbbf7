#pragma once
// The tag edit the track editor sends for one track or a batch: every field is
// optional (absent and null leave the value alone), a number of 0 or less clears
// it, and an empty text removes it. The same edit drives the file writer and the
// database sync, so both see one list of fields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/tagio/tag_edit.hpp"
#include "core/tagio/tag_value.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::library::edit {

struct MusicBrainzEdit {
    std::optional<std::string> release_id;
    std::optional<std::string> release_group_id;
    std::optional<std::string> recording_id;
    std::optional<std::string> release_track_id;
    std::optional<std::string> artist_id;
    std::optional<std::string> album_artist_id;
    bool operator==(const MusicBrainzEdit&) const = default;
};

constexpr auto describe(wire::Tag<MusicBrainzEdit>) {
    using T = MusicBrainzEdit;
    return wire::record<T>("MusicBrainzEdit", wire::field("release_id", &T::release_id).default_init(),
                           wire::field("release_group_id", &T::release_group_id).default_init(),
                           wire::field("recording_id", &T::recording_id).default_init(),
                           wire::field("release_track_id", &T::release_track_id).default_init(),
                           wire::field("artist_id", &T::artist_id).default_init(),
                           wire::field("album_artist_id", &T::album_artist_id).default_init());
}

struct TrackEdit {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::string> genre;
    std::optional<std::string> album_artist;
    std::optional<std::string> composer;
    std::optional<std::int64_t> track_total;
    std::optional<std::int64_t> disc_total;
    MusicBrainzEdit musicbrainz;
    // Several album-artist values to write one by one; never read from the
    // interface: only the tag workshop's undo fills it, to put back every value a
    // file held before a batch. Fewer than two: unused.
    std::vector<std::string> album_artist_values;
    bool operator==(const TrackEdit&) const = default;

    // The edit that sets exactly the fields of `fields`: texts and ids in their
    // normalised form, numbers read as integers (an empty or unreadable text
    // gives 0, which clears the field). Pure.
    static TrackEdit from_field_map(const tagio::FieldMap& fields);
};

// Every key may be left out (and the array form cut short after any element);
// "musicbrainz" missing reads as an edit without ids, while null is refused.
constexpr auto describe(wire::Tag<TrackEdit>) {
    using T = TrackEdit;
    return wire::record<T>(
        "TrackEdit", wire::field("title", &T::title).default_init(), wire::field("artist", &T::artist).default_init(),
        wire::field("album", &T::album).default_init(), wire::field("year", &T::year).default_init(),
        wire::field("track_number", &T::track_number).default_init(), wire::field("disc_number", &T::disc_number).default_init(),
        wire::field("genre", &T::genre).default_init(), wire::field("album_artist", &T::album_artist).default_init(),
        wire::field("composer", &T::composer).default_init(), wire::field("track_total", &T::track_total).default_init(),
        wire::field("disc_total", &T::disc_total).default_init(), wire::field("musicbrainz", &T::musicbrainz).default_init());
}

// The highest year a tag can hold.
inline constexpr std::int64_t kMaxTagYear = 65535;

// The fields the edit gives, as the file writer takes them: texts as sent, a
// number of 0 or less as the empty text (which removes it), ids as sent.
tagio::FieldMap field_map_of(const TrackEdit& edit);

// The same fields with the album-artist values, as the tag writers take them.
tagio::FieldsEdit fields_edit_of(const TrackEdit& edit);

// The edit the library stores for workshop values written into the file at
// `path`: from_field_map, except that an empty title becomes the file's name
// without its extension ("Unknown" when that name is empty or not UTF-8), so
// that the library keeps a title. Pure.
TrackEdit probe_tag_target(const tagio::FieldMap& fields, const std::filesystem::path& path);

// `edit` with the MusicBrainz artist ids the writer settled on (it may fill the
// artist ids from the file or clear the album artist's id): those two fields of
// `written` replace the edit's when `written` holds them.
TrackEdit with_written_ids(TrackEdit edit, const tagio::FieldMap& written);

}  // namespace larkspin::library::edit
