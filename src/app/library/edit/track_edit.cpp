/*
 * Converts between the track edit and the tag writers' field map, where a key that is present
 * means "change this field" and a missing key means "leave it". Going out, field_map_of turns a
 * number of 0 or less into empty text; coming back, from_field_map turns empty or unreadable
 * number text into 0, so a request to clear a field survives the trip both ways. The two field
 * lists have to stay in step, since a field named in only one of them is lost in the other
 * direction. The functions share no state.
 */
#include "app/library/edit/track_edit.hpp"

#include <charconv>

#include "core/tagio/musicbrainz_ids.hpp"

namespace larkspin::library::edit {

namespace {

using tagio::TagField;

// The whole text has to be one decimal integer: "12" gives 12, while "3/12" stops at the slash and
// gives 0, as do an empty text, a leading blank or plus sign, and a value too large for 64 bits.
std::int64_t edit_number_or_zero(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The normalised text of `field` in `fields`, when the map holds it.
std::optional<std::string> edit_normalised(const tagio::FieldMap& fields, TagField field) {
    const auto it = fields.find(field);
    if (it == fields.end()) return std::nullopt;
    return tag_value::normalize(field, it->second);
}

// A missing key stays absent instead of becoming 0, because 0 would clear the field.
std::optional<std::int64_t> edit_number(const tagio::FieldMap& fields, TagField field) {
    auto text = edit_normalised(fields, field);
    if (!text) return std::nullopt;
    return edit_number_or_zero(*text);
}

// Tests presence, not emptiness: an empty text goes into the map and removes the tag.
void put_text(tagio::FieldMap& out, TagField field, const std::optional<std::string>& value) {
    if (value) out[field] = *value;
}

// For example, 7 is stored as "7", while 0 and -3 are both stored as the empty text.
void put_number(tagio::FieldMap& out, TagField field, const std::optional<std::int64_t>& value) {
    if (value) out[field] = *value > 0 ? std::to_string(*value) : std::string();
}

}  // namespace

tagio::FieldMap field_map_of(const TrackEdit& edit) {
    tagio::FieldMap out;
    put_text(out, TagField::Title, edit.title);
    put_text(out, TagField::Artist, edit.artist);
    put_text(out, TagField::Album, edit.album);
    put_text(out, TagField::AlbumArtist, edit.album_artist);
    put_number(out, TagField::Year, edit.year);
    put_number(out, TagField::TrackNumber, edit.track_number);
    put_number(out, TagField::TrackTotal, edit.track_total);
    put_number(out, TagField::DiscNumber, edit.disc_number);
    put_number(out, TagField::DiscTotal, edit.disc_total);
    put_text(out, TagField::Genre, edit.genre);
    put_text(out, TagField::Composer, edit.composer);
    const MusicBrainzEdit& mb = edit.musicbrainz;
    put_text(out, TagField::MbReleaseId, mb.release_id);
    put_text(out, TagField::MbReleaseGroupId, mb.release_group_id);
    put_text(out, TagField::MbRecordingId, mb.recording_id);
    put_text(out, TagField::MbReleaseTrackId, mb.release_track_id);
    put_text(out, TagField::MbArtistId, mb.artist_id);
    put_text(out, TagField::MbAlbumArtistId, mb.album_artist_id);
    return out;
}

TrackEdit TrackEdit::from_field_map(const tagio::FieldMap& fields) {
    TrackEdit edit;
    edit.title = edit_normalised(fields, TagField::Title);
    edit.artist = edit_normalised(fields, TagField::Artist);
    edit.album = edit_normalised(fields, TagField::Album);
    edit.album_artist = edit_normalised(fields, TagField::AlbumArtist);
    edit.year = edit_number(fields, TagField::Year);
    edit.track_number = edit_number(fields, TagField::TrackNumber);
    edit.track_total = edit_number(fields, TagField::TrackTotal);
    edit.disc_number = edit_number(fields, TagField::DiscNumber);
    edit.disc_total = edit_number(fields, TagField::DiscTotal);
    edit.genre = edit_normalised(fields, TagField::Genre);
    edit.composer = edit_normalised(fields, TagField::Composer);
    MusicBrainzEdit& mb = edit.musicbrainz;
    mb.release_id = edit_normalised(fields, TagField::MbReleaseId);
    mb.release_group_id = edit_normalised(fields, TagField::MbReleaseGroupId);
    mb.recording_id = edit_normalised(fields, TagField::MbRecordingId);
    mb.release_track_id = edit_normalised(fields, TagField::MbReleaseTrackId);
    mb.artist_id = edit_normalised(fields, TagField::MbArtistId);
    mb.album_artist_id = edit_normalised(fields, TagField::MbAlbumArtistId);
    return edit;
}

// The map holds one text per field, so the separate album-artist values travel beside it.
tagio::FieldsEdit fields_edit_of(const TrackEdit& edit) { return {field_map_of(edit), edit.album_artist_values}; }

TrackEdit probe_tag_target(const tagio::FieldMap& fields, const std::filesystem::path& path) {
    TrackEdit edit = TrackEdit::from_field_map(fields);
    // Only a title that is present and empty is replaced; an absent one stays absent, so the
    // stored title is left alone.
    if (edit.title && edit.title->empty()) edit.title = tagio::title_from_file_name(path);
    return edit;
}

// The ids are copied as the writer left them, without normalising, and an empty one counts too: it
// replaces the edit's id and so clears it. Other fields keep what the edit asked for.
TrackEdit with_written_ids(TrackEdit edit, const tagio::FieldMap& written) {
    if (auto it = written.find(TagField::MbArtistId); it != written.end()) edit.musicbrainz.artist_id = it->second;
    if (auto it = written.find(TagField::MbAlbumArtistId); it != written.end())
        edit.musicbrainz.album_artist_id = it->second;
    return edit;
}

}  // namespace larkspin::library::edit
