/*
 * Maps the keys of each tag format to the generic ItemField through constant tables and two linear
 * searches. Fixed codes (ID3v2 frame ids, MP4 atoms, RIFF INFO ids) are compared byte for byte,
 * while names typed by people or taggers (user text descriptions, freeform names, APE keys) ignore
 * ASCII case. MP4 freeform names and APE keys that their table lacks go on to the Vorbis comment
 * names. The first match wins, so a second entry with the same key would have no effect.
 */
#include "core/scanner/tags/taglib_keys.hpp"

#include <array>

#include "core/base/strings.hpp"
#include "core/scanner/tags/item_keys.hpp"

namespace larkspin::scanner::tags {
namespace {

// One table row. std::array takes its length from the number of rows, so adding a row needs no
// count to be changed, but each one must be spelled out as a KeyField for that deduction to work.
struct KeyField {
    // Views a string literal, which lives as long as the program; a row must not point at a
    // temporary string.
    std::string_view key;
    ItemField field;
};

// Several ids may share a field: TIT1 and GRP1, or TDOR and the older TORY. TYER and TDRC stay
// apart as Year and RecordingDate. Not every row decides alone: id3_add_text_frame splits TRCK,
// TPOS and MVIN and translates TCON before it looks here, and id3_add_frame sets the fields of
// COMM, USLT and POPM itself. Changing those rows does not change what these functions produce.
constexpr std::array kId3v2Frames{
    KeyField{"TALB", ItemField::AlbumTitle},
    KeyField{"TSST", ItemField::SetSubtitle},
    KeyField{"TIT1", ItemField::ContentGroup},
    KeyField{"GRP1", ItemField::ContentGroup},
    KeyField{"TIT2", ItemField::TrackTitle},
    KeyField{"TIT3", ItemField::TrackSubtitle},
    KeyField{"TOAL", ItemField::OriginalAlbumTitle},
    KeyField{"TOPE", ItemField::OriginalArtist},
    KeyField{"TOLY", ItemField::OriginalLyricist},
    KeyField{"TSOA", ItemField::AlbumTitleSortOrder},
    KeyField{"TSO2", ItemField::AlbumArtistSortOrder},
    KeyField{"TSOT", ItemField::TrackTitleSortOrder},
    KeyField{"TSOP", ItemField::TrackArtistSortOrder},
    KeyField{"TSOC", ItemField::ComposerSortOrder},
    KeyField{"TPE2", ItemField::AlbumArtist},
    KeyField{"TPE1", ItemField::TrackArtist},
    KeyField{"TCOM", ItemField::Composer},
    KeyField{"TPE3", ItemField::Conductor},
    KeyField{"TEXT", ItemField::Lyricist},
    KeyField{"TPE4", ItemField::Remixer},
    KeyField{"TPUB", ItemField::Label},
    KeyField{"TPOS", ItemField::DiscNumber},
    KeyField{"TRCK", ItemField::TrackNumber},
    KeyField{"POPM", ItemField::Popularimeter},
    KeyField{"TDRC", ItemField::RecordingDate},
    KeyField{"TYER", ItemField::Year},
    KeyField{"TDRL", ItemField::ReleaseDate},
    KeyField{"TDOR", ItemField::OriginalReleaseDate},
    KeyField{"TORY", ItemField::OriginalReleaseDate},
    KeyField{"TSRC", ItemField::Isrc},
    KeyField{"MVNM", ItemField::Movement},
    KeyField{"MVIN", ItemField::MovementNumber},
    KeyField{"TCMP", ItemField::FlagCompilation},
    KeyField{"PCST", ItemField::FlagPodcast},
    KeyField{"TENC", ItemField::EncodedBy},
    KeyField{"TSSE", ItemField::EncoderSettings},
    KeyField{"TCON", ItemField::Genre},
    KeyField{"TKEY", ItemField::InitialKey},
    KeyField{"TMOO", ItemField::Mood},
    KeyField{"TBPM", ItemField::Bpm},
    KeyField{"TCOP", ItemField::CopyrightMessage},
    KeyField{"WCOP", ItemField::License},
    KeyField{"COMM", ItemField::Comment},
    KeyField{"TLAN", ItemField::Language},
    KeyField{"USLT", ItemField::Lyrics},
};

// The descriptions Picard and the common taggers give their user text frames.
constexpr std::array kId3v2UserTexts{
    KeyField{"MusicBrainz Artist Id", ItemField::MusicBrainzArtistId},
    KeyField{"MusicBrainz Album Artist Id", ItemField::MusicBrainzReleaseArtistId},
    KeyField{"MusicBrainz Album Id", ItemField::MusicBrainzReleaseId},
    KeyField{"MusicBrainz Release Group Id", ItemField::MusicBrainzReleaseGroupId},
    KeyField{"MusicBrainz Release Track Id", ItemField::MusicBrainzTrackId},
    KeyField{"MusicBrainz Work Id", ItemField::MusicBrainzWorkId},
    KeyField{"MusicBrainz Track Id", ItemField::MusicBrainzRecordingId},
    KeyField{"ARTISTS", ItemField::TrackArtists},
    KeyField{"BARCODE", ItemField::Barcode},
    KeyField{"CATALOGNUMBER", ItemField::CatalogNumber},
    KeyField{"SCRIPT", ItemField::Script},
    KeyField{"LICENSE", ItemField::License},
    KeyField{"WORK", ItemField::Work},
    KeyField{"MOVEMENTTOTAL", ItemField::MovementTotal},
    KeyField{"REPLAYGAIN_ALBUM_GAIN", ItemField::ReplayGainAlbumGain},
    KeyField{"REPLAYGAIN_ALBUM_PEAK", ItemField::ReplayGainAlbumPeak},
    KeyField{"REPLAYGAIN_TRACK_GAIN", ItemField::ReplayGainTrackGain},
    KeyField{"REPLAYGAIN_TRACK_PEAK", ItemField::ReplayGainTrackPeak},
    KeyField{"ORIGINALDATE", ItemField::OriginalReleaseDate},
    KeyField{"RELEASEDATE", ItemField::ReleaseDate},
};

// The literals are split after "\xA9" because a hex escape takes in all hex digits that follow: in
// "\xA9alb" the "a" would become part of the number. The parts join into four bytes, with one
// Latin-1 byte for the sign. A key in UTF-8 would have two bytes there and match nothing, so
// callers must pass the Latin-1 form, as mp4_to_tag does. "trkn", "disk" and "covr" have no row,
// since mp4_add_item handles them by name.
constexpr std::array kMp4Atoms{
    KeyField{"\xA9" "alb", ItemField::AlbumTitle},
    KeyField{"\xA9" "nam", ItemField::TrackTitle},
    KeyField{"\xA9" "ART", ItemField::TrackArtist},
    KeyField{"aART", ItemField::AlbumArtist},
    KeyField{"\xA9" "wrt", ItemField::Composer},
    KeyField{"\xA9" "grp", ItemField::ContentGroup},
    KeyField{"\xA9" "day", ItemField::RecordingDate},
    KeyField{"\xA9" "gen", ItemField::Genre},
    KeyField{"gnre", ItemField::Genre},
    KeyField{"\xA9" "cmt", ItemField::Comment},
    KeyField{"\xA9" "lyr", ItemField::Lyrics},
    KeyField{"\xA9" "too", ItemField::EncoderSoftware},
    KeyField{"\xA9" "enc", ItemField::EncodedBy},
    KeyField{"\xA9" "wrk", ItemField::Work},
    KeyField{"\xA9" "mvn", ItemField::Movement},
    KeyField{"\xA9" "mvi", ItemField::MovementNumber},
    KeyField{"\xA9" "mvc", ItemField::MovementTotal},
    KeyField{"cpil", ItemField::FlagCompilation},
    KeyField{"pcst", ItemField::FlagPodcast},
    KeyField{"tmpo", ItemField::Bpm},
    KeyField{"rtng", ItemField::ParentalAdvisory},
    KeyField{"cprt", ItemField::CopyrightMessage},
    KeyField{"desc", ItemField::Description},
    KeyField{"soar", ItemField::TrackArtistSortOrder},
    KeyField{"soaa", ItemField::AlbumArtistSortOrder},
    KeyField{"sonm", ItemField::TrackTitleSortOrder},
    KeyField{"soal", ItemField::AlbumTitleSortOrder},
    KeyField{"soco", ItemField::ComposerSortOrder},
};

// Asked before the Vorbis names, so a row here takes precedence over them. "Year" maps to
// RecordingDate, not to Year, and "Rating" to the same field as an ID3v2 POPM frame.
constexpr std::array kApeKeys{
    KeyField{"Title", ItemField::TrackTitle},
    KeyField{"Artist", ItemField::TrackArtist},
    KeyField{"Album", ItemField::AlbumTitle},
    KeyField{"Album Artist", ItemField::AlbumArtist},
    KeyField{"Year", ItemField::RecordingDate},
    KeyField{"Track", ItemField::TrackNumber},
    KeyField{"Disc", ItemField::DiscNumber},
    KeyField{"Genre", ItemField::Genre},
    KeyField{"Comment", ItemField::Comment},
    KeyField{"Copyright", ItemField::CopyrightMessage},
    KeyField{"Publisher", ItemField::Label},
    KeyField{"Subtitle", ItemField::TrackSubtitle},
    KeyField{"Catalog", ItemField::CatalogNumber},
    KeyField{"Lyrics", ItemField::Lyrics},
    KeyField{"Compilation", ItemField::FlagCompilation},
    KeyField{"Key", ItemField::InitialKey},
    KeyField{"Rating", ItemField::Popularimeter},
};

// ITRK and IPRT both mean the track number. The search is exact, so a lower-case "inam" gives
// Unknown.
constexpr std::array kRiffInfoIds{
    KeyField{"INAM", ItemField::TrackTitle},
    KeyField{"IART", ItemField::TrackArtist},
    KeyField{"IPRD", ItemField::AlbumTitle},
    KeyField{"ICMT", ItemField::Comment},
    KeyField{"IGNR", ItemField::Genre},
    KeyField{"ICRD", ItemField::RecordingDate},
    KeyField{"ITRK", ItemField::TrackNumber},
    KeyField{"IPRT", ItemField::TrackNumber},
    KeyField{"ICOP", ItemField::CopyrightMessage},
    KeyField{"ISFT", ItemField::EncoderSoftware},
    KeyField{"IENG", ItemField::Engineer},
    KeyField{"IMUS", ItemField::Composer},
    KeyField{"ILNG", ItemField::Language},
    KeyField{"IPUB", ItemField::Publisher},
};

// Compares length and bytes, so "TIT" does not match "TIT2". N is deduced, which lets one function
// search tables of any length.
template <std::size_t N>
ItemField keys_exact(const std::array<KeyField, N>& table, std::string_view key) {
    for (const auto& entry : table) {
        if (entry.key == key) return entry.field;
    }
    return ItemField::Unknown;
}

// The searched key is lowered once, ahead of the loop, and the rows are lowered as they are
// compared, so tables can keep their usual spelling.
template <std::size_t N>
ItemField keys_any_case(const std::array<KeyField, N>& table, std::string_view key) {
    const std::string lower = base::to_lower_ascii(key);
    for (const auto& entry : table) {
        // Lowering ASCII letters does not change the length, so a row of another size cannot match
        // and is passed over before a lowered copy is built for it.
        if (entry.key.size() == key.size() && base::to_lower_ascii(entry.key) == lower) return entry.field;
    }
    return ItemField::Unknown;
}

}  // namespace

// Frame ids are upper-case codes: "TALB" gives AlbumTitle, "talb" Unknown.
ItemField id3v2_frame_field(std::string_view frame_id) { return keys_exact(kId3v2Frames, frame_id); }

// Mind two look-alike names in this table: "MusicBrainz Track Id" gives the recording id, and
// "MusicBrainz Release Track Id" the track id. The difference decides which item a file's ids end
// up in.
ItemField id3v2_user_text_field(std::string_view description) {
    return keys_any_case(kId3v2UserTexts, description);
}

ItemField mp4_atom_field(std::string_view atom) { return keys_exact(kMp4Atoms, atom); }

ItemField mp4_freeform_field(std::string_view name) {
    // iTunes-style freeform names are the ID3v2 user text descriptions for the
    // MusicBrainz ids and the Vorbis comment names for everything else.
    if (ItemField field = keys_any_case(kId3v2UserTexts, name); field != ItemField::Unknown) return field;
    // "MusicBrainz Album Id" is answered by the table above; "LABEL" has no row there and is
    // decided here. Unknown from this lookup is the final answer.
    return field_for_vorbis_name(name);
}

// "ALBUM ARTIST" matches the row "Album Artist". A key without a row, such as
// "REPLAYGAIN_TRACK_GAIN", is looked up as a Vorbis name, so a row is needed here just for keys
// that lookup does not cover or should not decide.
ItemField ape_key_field(std::string_view key) {
    if (ItemField field = keys_any_case(kApeKeys, key); field != ItemField::Unknown) return field;
    return field_for_vorbis_name(key);
}

// Ids without a row give Unknown, with no second lookup by name.
ItemField riff_info_field(std::string_view id) { return keys_exact(kRiffInfoIds, id); }

}  // namespace larkspin::scanner::tags
