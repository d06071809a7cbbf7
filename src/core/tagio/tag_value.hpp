#pragma once
// The editable tag fields and the canonical form of their values: what the tag
// editor and the tag workshop store and write, and the checks that catch a value
// that cannot be right for its field.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/media/metadata.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::tagio {

// The numbers are stored (the tag workshop's undo journal records fields by them):
// a new field takes the next number, and none is ever renumbered.
enum class TagField : std::uint8_t {
    Title = 0,
    Artist,
    Album,
    AlbumArtist,
    Year,
    TrackNumber,
    TrackTotal,
    DiscNumber,
    DiscTotal,
    Genre,
    Composer,
    MbReleaseId,
    MbReleaseGroupId,
    MbRecordingId,
    MbReleaseTrackId,
    MbArtistId,
    MbAlbumArtistId,
};

inline constexpr std::size_t kTagFieldCount = 17;

// The key the tag workshop records changes under ("title", "album_artist", …).
std::string_view tag_field_key(TagField field);
// The field of a key; none for a key outside the table.
std::optional<TagField> tag_field_from_key(std::string_view key);

// The keys above, in field order; reading any other text (case matters) fails
// with the unknown-variant error that lists all seventeen.
constexpr auto describe(wire::Tag<TagField>) {
    return wire::enumeration<TagField>(
        "TagField", {{TagField::Title, "title"},
                     {TagField::Artist, "artist"},
                     {TagField::Album, "album"},
                     {TagField::AlbumArtist, "album_artist"},
                     {TagField::Year, "year"},
                     {TagField::TrackNumber, "track_number"},
                     {TagField::TrackTotal, "track_total"},
                     {TagField::DiscNumber, "disc_number"},
                     {TagField::DiscTotal, "disc_total"},
                     {TagField::Genre, "genre"},
                     {TagField::Composer, "composer"},
                     {TagField::MbReleaseId, "mb_release_id"},
                     {TagField::MbReleaseGroupId, "mb_release_group_id"},
                     {TagField::MbRecordingId, "mb_recording_id"},
                     {TagField::MbReleaseTrackId, "mb_release_track_id"},
                     {TagField::MbArtistId, "mb_artist_id"},
                     {TagField::MbAlbumArtistId, "mb_album_artist_id"}});
}

// Field values by field, in field order; an absent field reads as "".
using FieldMap = std::map<TagField, std::string>;

struct TagFieldChange {
    std::string before;
    std::string after;
    TagField field;
    bool operator==(const TagFieldChange&) const = default;
};

// The workshop shows a change as the field, the file's value and the value the
// write would leave.
constexpr auto describe(wire::Tag<TagFieldChange>) {
    return wire::record<TagFieldChange>("TagFieldChange", wire::field("field", &TagFieldChange::field),
                                        wire::field("old", &TagFieldChange::before),
                                        wire::field("new", &TagFieldChange::after));
}

}  // namespace larkspin::tagio

namespace larkspin::tag_value {

using tagio::TagFieldChange;
using tagio::FieldMap;
using tagio::TagField;

inline constexpr std::string_view kOutOfRange = "out_of_range";
inline constexpr std::string_view kNotANumber = "not_a_number";
inline constexpr std::string_view kNotAnIdentifier = "not_an_identifier";

// The canonical form of `text` for `field`.
std::string normalize(TagField field, std::string_view text);

// None when the value is acceptable; otherwise one of the three codes above.
std::optional<std::string_view> check(TagField field, std::string_view text);

// `edit`, completed for the MusicBrainz artist fields: the artist ids follow an
// edited artist credit; album-artist ids are cleared when the album artist changes.
// `names` is the caller's names text (only its non-empty "; " pieces are counted).
FieldMap carry_over_mb_ids(const FieldMap& current, const FieldMap& edit, std::string_view names);

// The changes the completed `edit` (carry_over_mb_ids) makes to `current`, in
// field order: each field whose normalised value would differ, with both
// normalised texts.
std::vector<TagFieldChange> planned_changes(const FieldMap& current, const FieldMap& edit, std::string_view names);

// The changes `edit` makes to `current`, in field order, when their before-values
// are exactly `recorded`; none when the file changed since they were recorded.
std::optional<std::vector<TagFieldChange>> recheck_changes(const FieldMap& current, const FieldMap& edit,
                                                         const FieldMap& recorded, std::string_view names);

}  // namespace larkspin::tag_value

namespace larkspin::tag_diff {

// The change that writing `proposed` into `field` makes to `current` (an absent
// field reads as ""), both sides in tag_value::normalize's form; none when the
// two forms are equal.
std::optional<tagio::TagFieldChange> changed_field(const tagio::FieldMap& current, tagio::TagField field,
                                                std::string_view proposed);

}  // namespace larkspin::tag_diff

namespace larkspin::tagio {

// The first proposed value the workshop refuses to write, with its code.
struct InvalidField {
    TagField field = TagField::Title;
    std::string reason;  // one of tag_value's three codes
    bool operator==(const InvalidField&) const = default;
};

constexpr auto describe(wire::Tag<InvalidField>) {
    return wire::record<InvalidField>("InvalidField", wire::field("field", &InvalidField::field),
                                      wire::field("reason", &InvalidField::reason));
}

// tag_value::check over `values` in field order: none when every value passes.
std::optional<InvalidField> first_invalid_value(const FieldMap& values);

// The text values of the tag's items whose key is "artists" in any ASCII case,
// each cut at every NUL (empty pieces kept), in order.
std::vector<std::string_view> artists_tag_values(const std::vector<media::Tag>& items);

// One text cut at every NUL (empty pieces kept), and no pieces at all for no
// text; the pieces view `text`, which must outlive them.
std::vector<std::string_view> nul_separated_values(std::optional<std::string_view> text);

// The MusicBrainz identifiers in `text`, lower-cased; empty when a token that
// looks like an identifier is not a valid one.
std::vector<std::string> mb_ids_from_text(std::string_view text);

}  // namespace larkspin::tagio
