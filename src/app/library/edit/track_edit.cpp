#include "app/library/edit/track_edit.hpp"

namespace larkspin::library::edit {

namespace {

using tagio::TagField;

void put_text(tagio::FieldMap& out, TagField field, const std::optional<std::string>& value) {
    if (value) out[field] = *value;
}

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

TrackEdit with_written_ids(TrackEdit edit, const tagio::FieldMap& written) {
    if (auto it = written.find(TagField::MbArtistId); it != written.end()) edit.musicbrainz.artist_id = it->second;
    if (auto it = written.find(TagField::MbAlbumArtistId); it != written.end())
        edit.musicbrainz.album_artist_id = it->second;
    return edit;
}

}  // namespace larkspin::library::edit
