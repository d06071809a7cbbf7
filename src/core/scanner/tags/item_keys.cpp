/*
 * Translates between generic item fields and Vorbis comment names through one constant table,
 * which both directions scan from the top. Several names may lead to one field, so a round trip
 * can change the spelling: "TOTALDISCS" reads as DiscTotal, which goes back out as "DISCTOTAL".
 * Nothing is modified at run time, so the two lookups can be called in any order and from several
 * threads.
 */
#include "core/scanner/tags/item_keys.hpp"

#include <array>
#include <utility>

#include "core/base/strings.hpp"

namespace larkspin::scanner {
namespace {

// One row of the table. The array takes its length from the rows, so adding one needs no count to
// be updated. Each name should stand in one row only, since a repeat further down would never be
// reached when looking up by name.
struct VorbisName {
    ItemField field;
    // Views a string literal, so a name handed out to a caller stays valid for the whole run of
    // the program.
    std::string_view name;
};

// Names Picard and the common taggers write. A field listed twice reads from both
// names and is written under the first.
constexpr std::array kVorbisNames{
    VorbisName{ItemField::AlbumTitle, "ALBUM"},
    VorbisName{ItemField::SetSubtitle, "DISCSUBTITLE"},
    VorbisName{ItemField::ContentGroup, "GROUPING"},
    VorbisName{ItemField::TrackTitle, "TITLE"},
    VorbisName{ItemField::TrackSubtitle, "SUBTITLE"},
    VorbisName{ItemField::OriginalAlbumTitle, "ORIGINALALBUM"},
    VorbisName{ItemField::OriginalArtist, "ORIGINALARTIST"},
    VorbisName{ItemField::OriginalLyricist, "ORIGINALLYRICIST"},
    VorbisName{ItemField::AlbumTitleSortOrder, "ALBUMSORT"},
    VorbisName{ItemField::AlbumArtistSortOrder, "ALBUMARTISTSORT"},
    VorbisName{ItemField::TrackTitleSortOrder, "TITLESORT"},
    VorbisName{ItemField::TrackArtistSortOrder, "ARTISTSORT"},
    VorbisName{ItemField::ComposerSortOrder, "COMPOSERSORT"},
    VorbisName{ItemField::AlbumArtist, "ALBUMARTIST"},
    VorbisName{ItemField::AlbumArtist, "ALBUM ARTIST"},
    VorbisName{ItemField::TrackArtist, "ARTIST"},
    VorbisName{ItemField::TrackArtists, "ARTISTS"},
    VorbisName{ItemField::Arranger, "ARRANGER"},
    VorbisName{ItemField::Writer, "WRITER"},
    VorbisName{ItemField::Composer, "COMPOSER"},
    VorbisName{ItemField::Conductor, "CONDUCTOR"},
    VorbisName{ItemField::Director, "DIRECTOR"},
    VorbisName{ItemField::Engineer, "ENGINEER"},
    VorbisName{ItemField::Lyricist, "LYRICIST"},
    VorbisName{ItemField::MixDj, "DJMIXER"},
    VorbisName{ItemField::MixEngineer, "MIXER"},
    VorbisName{ItemField::Performer, "PERFORMER"},
    VorbisName{ItemField::Producer, "PRODUCER"},
    VorbisName{ItemField::Publisher, "PUBLISHER"},
    VorbisName{ItemField::Label, "LABEL"},
    VorbisName{ItemField::Label, "ORGANIZATION"},
    VorbisName{ItemField::Remixer, "REMIXER"},
    VorbisName{ItemField::DiscNumber, "DISCNUMBER"},
    VorbisName{ItemField::DiscTotal, "DISCTOTAL"},
    VorbisName{ItemField::DiscTotal, "TOTALDISCS"},
    VorbisName{ItemField::TrackNumber, "TRACKNUMBER"},
    VorbisName{ItemField::TrackTotal, "TRACKTOTAL"},
    VorbisName{ItemField::TrackTotal, "TOTALTRACKS"},
    VorbisName{ItemField::Popularimeter, "RATING"},
    VorbisName{ItemField::ParentalAdvisory, "ITUNESADVISORY"},
    VorbisName{ItemField::RecordingDate, "DATE"},
    VorbisName{ItemField::Year, "YEAR"},
    VorbisName{ItemField::ReleaseDate, "RELEASEDATE"},
    VorbisName{ItemField::OriginalReleaseDate, "ORIGINALDATE"},
    VorbisName{ItemField::Isrc, "ISRC"},
    VorbisName{ItemField::Barcode, "BARCODE"},
    VorbisName{ItemField::CatalogNumber, "CATALOGNUMBER"},
    VorbisName{ItemField::Work, "WORK"},
    VorbisName{ItemField::Movement, "MOVEMENTNAME"},
    VorbisName{ItemField::MovementNumber, "MOVEMENT"},
    VorbisName{ItemField::MovementTotal, "MOVEMENTTOTAL"},
    VorbisName{ItemField::MusicBrainzRecordingId, "MUSICBRAINZ_TRACKID"},
    VorbisName{ItemField::MusicBrainzTrackId, "MUSICBRAINZ_RELEASETRACKID"},
    VorbisName{ItemField::MusicBrainzReleaseId, "MUSICBRAINZ_ALBUMID"},
    VorbisName{ItemField::MusicBrainzReleaseGroupId, "MUSICBRAINZ_RELEASEGROUPID"},
    VorbisName{ItemField::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID"},
    VorbisName{ItemField::MusicBrainzReleaseArtistId, "MUSICBRAINZ_ALBUMARTISTID"},
    VorbisName{ItemField::MusicBrainzWorkId, "MUSICBRAINZ_WORKID"},
    VorbisName{ItemField::FlagCompilation, "COMPILATION"},
    VorbisName{ItemField::FlagPodcast, "PODCAST"},
    VorbisName{ItemField::EncodedBy, "ENCODEDBY"},
    VorbisName{ItemField::EncoderSoftware, "ENCODER"},
    VorbisName{ItemField::EncoderSettings, "ENCODERSETTINGS"},
    VorbisName{ItemField::ReplayGainAlbumGain, "REPLAYGAIN_ALBUM_GAIN"},
    VorbisName{ItemField::ReplayGainAlbumPeak, "REPLAYGAIN_ALBUM_PEAK"},
    VorbisName{ItemField::ReplayGainTrackGain, "REPLAYGAIN_TRACK_GAIN"},
    VorbisName{ItemField::ReplayGainTrackPeak, "REPLAYGAIN_TRACK_PEAK"},
    VorbisName{ItemField::Genre, "GENRE"},
    VorbisName{ItemField::InitialKey, "INITIALKEY"},
    VorbisName{ItemField::InitialKey, "KEY"},
    VorbisName{ItemField::Mood, "MOOD"},
    VorbisName{ItemField::Bpm, "BPM"},
    VorbisName{ItemField::CopyrightMessage, "COPYRIGHT"},
    VorbisName{ItemField::License, "LICENSE"},
    VorbisName{ItemField::Comment, "COMMENT"},
    VorbisName{ItemField::Description, "DESCRIPTION"},
    VorbisName{ItemField::Language, "LANGUAGE"},
    VorbisName{ItemField::Script, "SCRIPT"},
    VorbisName{ItemField::Lyrics, "LYRICS"},
    VorbisName{ItemField::Lyrics, "UNSYNCEDLYRICS"},
};

}  // namespace

// Unknown has no row and therefore gives none, as would a field added to the enum without a row
// here; a caller has to be ready for that.
std::optional<std::string_view> vorbis_comment_name(ItemField field) {
    for (const auto& entry : kVorbisNames) {
        // Stopping at the first match is what makes row order matter: AlbumArtist gives
        // "ALBUMARTIST" and never "ALBUM ARTIST", and swapping those two rows would change the
        // name.
        if (entry.field == field) return entry.name;
    }
    return std::nullopt;
}

// Names are compared whole, so similar ones stay apart: "MOVEMENTNAME" gives Movement while
// "MOVEMENT" gives MovementNumber, and "MUSICBRAINZ_TRACKID" gives MusicBrainzRecordingId, not
// MusicBrainzTrackId.
ItemField field_for_vorbis_name(std::string_view name) {
    for (const auto& entry : kVorbisNames) {
        // Vorbis field names are case-insensitive, so "Composer" must match the row "COMPOSER".
        if (base::equals_ignore_ascii_case(entry.name, name)) return entry.field;
    }
    // An unlisted or empty name is not an error. The result does not carry the name, so a caller
    // that wants to keep it must store it itself, as TagItem::key allows.
    return ItemField::Unknown;
}

}  // namespace larkspin::scanner
