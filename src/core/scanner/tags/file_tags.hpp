#pragma once
// What the tag reader hands back for one opened audio file: its type, every tag
// found in it (each of one kind, with ordered items and pictures) and the stream
// properties. The scanner's field readers, custom-tag collection, ReplayGain and
// artwork steps all read this one model, so no step depends on the tag library.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larkspin::scanner {

enum class FileType : std::uint8_t {
    Aac,  // raw ADTS
    Aiff,
    Ape,
    Flac,
    Mpeg,
    Mp4,
    Musepack,
    Opus,
    Vorbis,
    Speex,
    Wav,
    WavPack,
    Custom,  // a type the tag reader does not know; FileTags::custom_type_name names it
};

enum class TagKind : std::uint8_t { Ape, Id3v1, Id3v2, Mp4Ilst, VorbisComments, RiffInfo, AiffText };

// The generic fields a tag item can carry. Format-specific keys that map to none
// of them are `Unknown`, with the format's own key in TagItem::key.
enum class ItemField : std::uint16_t {
    Unknown = 0,
    AlbumTitle,
    SetSubtitle,
    ContentGroup,
    TrackTitle,
    TrackSubtitle,
    OriginalAlbumTitle,
    OriginalArtist,
    OriginalLyricist,
    AlbumTitleSortOrder,
    AlbumArtistSortOrder,
    TrackTitleSortOrder,
    TrackArtistSortOrder,
    ComposerSortOrder,
    AlbumArtist,
    TrackArtist,
    TrackArtists,  // the multi-valued artist list ("ARTISTS")
    Arranger,
    Writer,
    Composer,
    Conductor,
    Director,
    Engineer,
    Lyricist,
    MixDj,
    MixEngineer,
    Performer,
    Producer,
    Publisher,
    Label,
    Remixer,
    DiscNumber,
    DiscTotal,
    TrackNumber,
    TrackTotal,
    Popularimeter,
    ParentalAdvisory,
    RecordingDate,
    Year,
    ReleaseDate,
    OriginalReleaseDate,
    Isrc,
    Barcode,
    CatalogNumber,
    Work,
    Movement,
    MovementNumber,
    MovementTotal,
    MusicBrainzRecordingId,
    MusicBrainzTrackId,
    MusicBrainzReleaseId,
    MusicBrainzReleaseGroupId,
    MusicBrainzArtistId,
    MusicBrainzReleaseArtistId,
    MusicBrainzWorkId,
    FlagCompilation,
    FlagPodcast,
    EncodedBy,
    EncoderSoftware,
    EncoderSettings,
    ReplayGainAlbumGain,
    ReplayGainAlbumPeak,
    ReplayGainTrackGain,
    ReplayGainTrackPeak,
    Genre,
    InitialKey,
    Mood,
    Bpm,
    CopyrightMessage,
    License,
    Comment,
    Description,
    Language,
    Script,
    Lyrics,
};

// The value of an item: text, a locator (URL) or binary data.
struct ItemText {
    std::string text;
    bool operator==(const ItemText&) const = default;
};
struct ItemLocator {
    std::string url;
    bool operator==(const ItemLocator&) const = default;
};
using ItemBinary = std::vector<std::uint8_t>;
using ItemValue = std::variant<ItemText, ItemLocator, ItemBinary>;

struct TagItem {
    ItemField field = ItemField::Unknown;
    // The format's own key, as the file spells it:
    // - ID3v2: the frame id ("TPE1", "POPM"); a user text frame is "TXXX:" and its
    //   description ("TXXX:Rip Source"), a comment "COMM";
    // - Vorbis comments: the field name ("ALBUMARTIST", "Composer");
    // - APE: the item key ("Album Artist", "Cover Art (Front)");
    // - MP4: the atom name ("aART", "cpil", "rate", "\xA9nam"); a freeform atom is
    //   "----:" mean ":" name ("----:com.apple.iTunes:rating");
    // - RIFF INFO and AIFF text chunks: the four-character id ("IART", "NAME").
    // A generic item (field other than Unknown) keeps its key too.
    std::string key;
    ItemValue value;
    bool operator==(const TagItem&) const = default;
};

// Picture types follow the ID3v2 APIC numbering (0 other … 3 front cover … 20
// publisher logotype).
inline constexpr std::uint8_t kFrontCover = 3;

struct Picture {
    std::uint8_t type = 0;
    std::optional<std::string> mime;  // "image/png", "image/jpeg" … as written
    std::string description;
    std::vector<std::uint8_t> data;
    bool operator==(const Picture&) const = default;
};

struct Tag {
    TagKind kind = TagKind::Id3v2;
    std::vector<TagItem> items;
    std::vector<Picture> pictures;

    // The first item carrying `field`, whatever its value kind.
    const TagItem* first(ItemField field) const;
    // The first item carrying `field` when its value is text; none otherwise.
    std::optional<std::string_view> text(ItemField field) const;
    // The first item whose key equals `key` in any ASCII case.
    const TagItem* first_with_key(std::string_view key) const;
};

struct StreamProperties {
    std::uint64_t duration_ms = 0;
    std::optional<std::uint32_t> bitrate_kbps;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint8_t> bit_depth;
    std::optional<std::uint8_t> channels;
    bool operator==(const StreamProperties&) const = default;
};

struct FileTags {
    FileType type = FileType::Custom;
    std::string custom_type_name;  // only for FileType::Custom
    std::vector<Tag> tags;
    StreamProperties properties;

    // The tag of the kind customary for the file type when the file has one.
    const Tag* primary_tag() const;
    Tag* primary_tag();
    // The primary tag, else the first tag found; none for a file without tags.
    const Tag* primary_or_first_tag() const;
    const Tag* tag_of(TagKind kind) const;
};

// The tag kind customary for a file type; none for Custom.
std::optional<TagKind> primary_tag_kind(FileType type);

}  // namespace larkspin::scanner
