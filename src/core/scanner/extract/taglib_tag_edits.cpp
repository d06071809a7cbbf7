/*
 * Applies one edit (fields, cover, rating or lyrics) to a tag object that is already open, with
 * one entry point per tag format. Nothing is saved here: the changes stay in memory until the
 * caller writes the file or takes the rendered bytes. Field edits share one path, in which the
 * tag's properties are copied out, changed by apply_field_edit and set back whole, while covers,
 * ratings and lyrics mostly use each format's own items. Values the generic path must not handle,
 * such as Vorbis and MP4 ratings, are taken out before it and put back after it. A field missing
 * from the edit is left alone, and a blank one removes the value.
 */
#include "core/scanner/extract/taglib_tag_edits.hpp"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4coverart.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <array>
#include <charconv>

#include "core/artwork/picture_info.hpp"
#include "core/base/overloaded.hpp"
#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/scanner/extra_tags/ratings.hpp"
#include "core/scanner/extract/rating_tags.hpp"
#include "core/tagio/id3v2_in_place.hpp"
#include "core/tagio/musicbrainz_ids.hpp"

namespace larkspin::scanner::extract {

namespace {

using tagio::TagField;

TagLib::String edit_utf8(std::string_view text) { return TagLib::String(std::string(text), TagLib::String::UTF8); }

TagLib::ByteVector edit_bytes(const std::vector<std::uint8_t>& bytes) {
    return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Fields that map to one property and hold one trimmed text. None sends the field on to the
// special handling in apply_field_edit.
std::optional<const char*> edit_single_property(TagField field) {
    switch (field) {
        case TagField::Title: return "TITLE";
        case TagField::Artist: return "ARTIST";
        case TagField::Album: return "ALBUM";
        case TagField::Composer: return "COMPOSER";
        default: return std::nullopt;
    }
}

// Relies on the order of the enum: the MusicBrainz ids must stay its last members, beginning with
// MbReleaseId. A non-id field added after them would be skipped by apply_field_edit.
bool edit_is_id_field(TagField field) { return field >= TagField::MbReleaseId; }

// Only the two artist fields may hold several ids. Each id becomes a value of its own instead of
// one joined text.
TagLib::StringList edit_id_values(TagField field, std::string_view text) {
    TagLib::StringList values;
    const bool multi = field == TagField::MbArtistId || field == TagField::MbAlbumArtistId;
    for (const auto& id : tagio::split_musicbrainz_ids(multi, text)) values.append(edit_utf8(id));
    return values;
}

// Blank text gives an empty list, which edit_set_or_erase takes as a removal, so a field of spaces
// clears the property.
TagLib::StringList edit_text_values(std::string_view value) {
    const auto text = canonical::trim(value);
    return text.empty() ? TagLib::StringList() : TagLib::StringList(edit_utf8(text));
}

void edit_set_or_erase(TagLib::PropertyMap& properties, const char* key, const TagLib::StringList& values) {
    if (values.isEmpty())
        properties.erase(key);
    else
        properties.replace(key, values);
}

struct EditNumberPair {
    std::string number;
    std::string total;
};

// Splits at the first slash: "3/12" gives "3" and "12", a plain "3" leaves the total empty, and a
// missing item leaves both empty.
EditNumberPair edit_split_number_pair(const TagLib::PropertyMap& properties, const char* key) {
    if (!properties.contains(key) || properties[key].isEmpty()) return {};
    const std::string text = properties[key].front().to8Bit(true);
    const auto slash = text.find('/');
    if (slash == std::string::npos) return {text, {}};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

// Track or disc number and total: one "n/total" item where the format keeps them
// together, two items otherwise.
void edit_apply_number(TagLib::PropertyMap& properties, const tagio::FieldMap& edit, TagField number_field,
                       TagField total_field, const char* number_key, const char* total_key, bool combined) {
    const bool has_number = edit.contains(number_field);
    const bool has_total = edit.contains(total_field);
    // With neither half in the edit the stored item is not even rewritten, so its spelling stays
    // as the file has it.
    if (!has_number && !has_total) return;
    // Uses at(), which throws for a missing field, so each call stands behind has_number or
    // has_total.
    auto trimmed = [&](TagField f) { return std::string(canonical::trim(edit.at(f))); };
    if (!combined) {
        if (has_number) edit_set_or_erase(properties, number_key, edit_text_values(trimmed(number_field)));
        if (has_total) edit_set_or_erase(properties, total_key, edit_text_values(trimmed(total_field)));
        return;
    }
    // Starts from the stored pair so that a half the edit does not carry survives: "3/12" with
    // only the number changed to 5 becomes "5/12", and with a blank total it becomes "3".
    EditNumberPair pair = edit_split_number_pair(properties, number_key);
    if (has_number) pair.number = trimmed(number_field);
    if (has_total) pair.total = trimmed(total_field);
    // The combined form cannot hold a total without a number, so clearing the number removes the
    // total with it.
    if (pair.number.empty()) {
        properties.erase(number_key);
        return;
    }
    const std::string text = pair.total.empty() ? pair.number : pair.number + "/" + pair.total;
    properties.replace(number_key, TagLib::StringList(edit_utf8(text)));
}

// The year: a date holding only the year, unless the date already has it; a
// year beyond 65535 changes nothing; the empty text removes date and year.
void edit_apply_year(TagLib::PropertyMap& properties, std::string_view value) {
    const auto text = canonical::trim(value);
    if (text.empty()) {
        properties.erase("DATE");
        properties.erase("YEAR");
        return;
    }
    unsigned long year = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
    // Text that is not a whole number is kept as the date itself: "2004-05-01" stops parsing at
    // the first dash and is stored as written.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        properties.replace("DATE", TagLib::StringList(edit_utf8(text)));
        return;
    }
    // Zero counts as no year, just like the blank text.
    if (year == 0) {
        properties.erase("DATE");
        properties.erase("YEAR");
        return;
    }
    if (year > 65535) return;
    const std::string wanted = std::to_string(year);
    if (properties.contains("DATE") && !properties["DATE"].isEmpty()) {
        const std::string date = properties["DATE"].front().to8Bit(true);
        // Keeps a fuller date when its year is the wanted one: 1999 leaves "1999-05-01" alone. The
        // check for a following digit stops 199 from matching "1999".
        if (date.rfind(wanted, 0) == 0 && (date.size() == wanted.size() || !std::isdigit(static_cast<unsigned char>(date[wanted.size()]))))
            return;
    }
    // Drops the separate year so that it cannot contradict the new date.
    properties.erase("YEAR");
    properties.replace("DATE", TagLib::StringList(edit_utf8(wanted)));
}

// The list of names counts only when the edit also carries the AlbumArtist field. Two or more
// names are written as separate values; with fewer, the field's own text is used, and a blank text
// leaves the property removed.
void edit_apply_album_artist(TagLib::PropertyMap& properties, const tagio::FieldsEdit& edit) {
    const auto it = edit.fields.find(TagField::AlbumArtist);
    if (it == edit.fields.end()) return;
    properties.erase("ALBUMARTIST");
    if (edit.album_artist_values.size() >= 2) {
        TagLib::StringList values;
        for (const auto& v : edit.album_artist_values) values.append(edit_utf8(v));
        properties.replace("ALBUMARTIST", values);
        return;
    }
    edit_set_or_erase(properties, "ALBUMARTIST", edit_text_values(it->second));
}

// The ID3v2 frames of the MusicBrainz ids, as MusicBrainz's tag mapping names
// them; the generic property names would be written under other descriptions.
struct EditId3IdFrame {
    TagField field;
    const char* description;  // a user text frame; nullptr for the recording's UFID
};
constexpr std::array kEditId3IdFrames = {
    EditId3IdFrame{TagField::MbReleaseId, "MusicBrainz Album Id"},
    EditId3IdFrame{TagField::MbReleaseGroupId, "MusicBrainz Release Group Id"},
    EditId3IdFrame{TagField::MbRecordingId, nullptr},
    EditId3IdFrame{TagField::MbReleaseTrackId, "MusicBrainz Release Track Id"},
    EditId3IdFrame{TagField::MbArtistId, "MusicBrainz Artist Id"},
    EditId3IdFrame{TagField::MbAlbumArtistId, "MusicBrainz Album Artist Id"},
};
// UFID frames are told apart by owner, so this text must match exactly for an existing recording
// id to be found and replaced.
constexpr std::string_view kEditMusicBrainzUfidOwner = "http://musicbrainz.org";

// Replaces the user text frame `description` (any ASCII case, also the
// upper-case spelling some writers use) by one holding `values`, or removes it.
void edit_set_user_text(TagLib::ID3v2::Tag& tag, std::string_view description, const TagLib::StringList& values) {
    // Iterates over a copy, since removeFrame changes the tag's own list during the loop. The same
    // holds for the other frame loops below.
    const TagLib::ID3v2::FrameList frames = tag.frameList("TXXX");
    for (auto* frame : frames) {
        const auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (user && base::equals_lower_ascii(user->description().to8Bit(true), base::to_lower_ascii(description)))
            tag.removeFrame(frame, true);
    }
    if (values.isEmpty()) return;
    // The tag takes ownership of the frame in addFrame and deletes it later, so it must not be
    // freed here.
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(edit_utf8(description));
    frame->setText(values);
    tag.addFrame(frame);
}

// Removes only the frames of the MusicBrainz owner; identifiers that other owners put in the tag
// stay. The frame holds a single id, so the first value is the one written.
void edit_set_recording_ufid(TagLib::ID3v2::Tag& tag, const TagLib::StringList& values) {
    const TagLib::ID3v2::FrameList frames = tag.frameList("UFID");
    for (auto* frame : frames) {
        const auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame);
        if (ufid && ufid->owner().to8Bit(true) == kEditMusicBrainzUfidOwner) tag.removeFrame(frame, true);
    }
    if (values.isEmpty()) return;
    const std::string id = values.front().to8Bit(true);
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(
        edit_utf8(kEditMusicBrainzUfidOwner), TagLib::ByteVector(id.data(), static_cast<unsigned>(id.size()))));
}

}  // namespace

// Must run after the generic property edit of the same tag, because that edit sets the whole
// property map back. Rows with a description become user text frames, and the row without one
// becomes the UFID frame.
void id3_frames::set_musicbrainz_ids(TagLib::ID3v2::Tag& tag, const tagio::FieldMap& edit) {
    for (const auto& row : kEditId3IdFrames) {
        // Untouched by an edit that does not carry it (as for the other tags).
        const auto it = edit.find(row.field);
        if (it == edit.end()) continue;
        const TagLib::StringList values = edit_id_values(row.field, it->second);
        if (row.description == nullptr)
            edit_set_recording_ufid(tag, values);
        else
            edit_set_user_text(tag, row.description, values);
    }
}

namespace {

// The generic edit of one tag: its properties changed and set back.
template <class Tag>
void edit_fields(Tag& tag, const tagio::FieldsEdit& edit, bool combined, bool id3_ids) {
    TagLib::PropertyMap properties = tag.properties();
    apply_field_edit(properties, edit, combined, id3_ids);
    tag.setProperties(properties);
}

// Lyrics as properties: plain text in the unsynchronised-lyrics key, TTML in
// the general one; both removed first.
void edit_lyrics_properties(TagLib::PropertyMap& properties, const tagio::LyricsEdit& lyrics, const char* plain_key,
                            const char* timed_key) {
    properties.erase(plain_key);
    properties.erase(timed_key);
    if (lyrics.value == tagio::LyricsTagValue::Text) properties.replace(plain_key, TagLib::StringList(edit_utf8(lyrics.text)));
    if (lyrics.value == tagio::LyricsTagValue::Ttml) properties.replace(timed_key, TagLib::StringList(edit_utf8(lyrics.text)));
}

// A front cover picture block with the size and colours its header tells (all
// zero when it tells none).
TagLib::FLAC::Picture* new_front_cover(const tagio::CoverEdit& cover) {
    auto* picture = new TagLib::FLAC::Picture();
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(edit_utf8(cover.mime));
    picture->setData(edit_bytes(cover.bytes));
    const larkspin::artwork::PictureInfo info = larkspin::artwork::picture_info(cover.bytes);
    picture->setWidth(static_cast<int>(info.width));
    picture->setHeight(static_cast<int>(info.height));
    picture->setColorDepth(static_cast<int>(info.depth));
    picture->setNumColors(static_cast<int>(info.colours));
    return picture;
}

// Matches "RATING" and "rating:someone" in any letter case, but not "ratings", because the colon
// is part of the prefix.
bool is_vorbis_rating_key(const std::string& key) {
    const std::string lower = base::to_lower_ascii(key);
    return lower == "rating" || lower.rfind("rating:", 0) == 0;
}

// Takes the rating comments out, in order, key by key.
std::vector<std::pair<TagLib::String, TagLib::StringList>> take_vorbis_ratings(TagLib::Ogg::XiphComment& tag) {
    std::vector<std::pair<TagLib::String, TagLib::StringList>> out;
    // Collects first and removes in a second loop, since removing a key while walking the map
    // would invalidate the iteration.
    for (const auto& [key, values] : tag.fieldListMap())
        if (is_vorbis_rating_key(key.to8Bit(true))) out.emplace_back(key, values);
    for (const auto& [key, values] : out) tag.removeFields(key);
    return out;
}

// Replaces the POPM frames of every player by one with an empty e-mail and a zero play count. The
// rating goes in as the raw byte, whereas the other formats store the text from rating_percent. No
// rating just removes the frames.
void write_popm_rating(TagLib::ID3v2::Tag& tag, std::optional<std::uint8_t> rating) {
    tag.removeFrames("POPM");
    if (!rating) return;
    auto* frame = new TagLib::ID3v2::PopularimeterFrame();
    frame->setEmail("");
    frame->setRating(*rating);
    frame->setCounter(0);
    tag.addFrame(frame);
}

// Every rating comment out; with a rating, "RATING" with its percentage.
void write_vorbis_rating(TagLib::Ogg::XiphComment& tag, std::optional<std::uint8_t> rating) {
    take_vorbis_ratings(tag);
    if (rating) tag.addField("RATING", edit_utf8(rating_percent(*rating)), false);
}

// The rating atoms ("rate", and a freeform "rating" of any mean and letter case)
// taken out of the list, in their order.
std::vector<std::pair<TagLib::String, TagLib::MP4::Item>> take_mp4_ratings(TagLib::MP4::Tag& tag) {
    std::vector<std::pair<TagLib::String, TagLib::MP4::Item>> ratings;
    // Two passes again: the item map must not change while it is being walked.
    for (const auto& [key, item] : tag.itemMap())
        if (extra_tags::is_rating_atom(key.to8Bit(true))) ratings.emplace_back(key, item);
    for (const auto& [key, item] : ratings) tag.removeItem(key);
    return ratings;
}

// Every rating atom out; with a rating, the iTunes freeform "RATING" percentage.
void write_mp4_rating(TagLib::MP4::Tag& tag, std::optional<std::uint8_t> rating) {
    take_mp4_ratings(tag);
    if (rating)
        tag.setItem("----:com.apple.iTunes:RATING", TagLib::MP4::Item(TagLib::StringList(edit_utf8(rating_percent(*rating)))));
}

void write_ape_rating(TagLib::APE::Tag& tag, std::optional<std::uint8_t> rating) {
    tag.removeItem("RATING");
    // An APE key holds one item, so the value is written with replace set, unlike the Vorbis
    // comment.
    if (rating) tag.addValue("RATING", edit_utf8(rating_percent(*rating)), true);
}

}  // namespace

// The ids as plain properties, for the formats other than ID3v2. By MusicBrainz's tag mapping
// MUSICBRAINZ_TRACKID holds the recording id, and the id of the track on its release has a key of
// its own.
void write_musicbrainz_ids(TagLib::PropertyMap& properties, const tagio::FieldMap& edit) {
    static constexpr std::pair<TagField, const char*> kIdProperties[] = {
        {TagField::MbReleaseId, "MUSICBRAINZ_ALBUMID"},
        {TagField::MbReleaseGroupId, "MUSICBRAINZ_RELEASEGROUPID"},
        {TagField::MbRecordingId, "MUSICBRAINZ_TRACKID"},
        {TagField::MbReleaseTrackId, "MUSICBRAINZ_RELEASETRACKID"},
        {TagField::MbArtistId, "MUSICBRAINZ_ARTISTID"},
        {TagField::MbAlbumArtistId, "MUSICBRAINZ_ALBUMARTISTID"},
    };
    for (const auto& [field, key] : kIdProperties) {
        // An identifier the edit does not carry stays as the file has it: the
        // editor sends only the fields the user changed, and clearing the others
        // would wipe identifiers nobody touched. A blank one still removes it.
        const auto it = edit.find(field);
        if (it != edit.end()) edit_set_or_erase(properties, key, edit_id_values(field, it->second));
    }
}

// Changes only the map; the caller sets it back into the tag. The loop handles the single-text
// fields, year and genre. Ids, album artist and the number pairs follow separately, since they
// need several fields at once or rules of their own.
void apply_field_edit(TagLib::PropertyMap& properties, const tagio::FieldsEdit& edit, bool combined_numbers,
                      bool id3_ids) {
    for (const auto& [field, value] : edit.fields) {
        if (edit_is_id_field(field)) continue;
        if (auto key = edit_single_property(field)) {
            edit_set_or_erase(properties, *key, edit_text_values(value));
            // A stale artists list would outvote the edited artist when read back.
            if (field == TagField::Artist) properties.erase("ARTISTS");
        } else if (field == TagField::Year) {
            edit_apply_year(properties, value);
        } else if (field == TagField::Genre) {
            // Each genre becomes its own value, and a text without any names removes the property.
            TagLib::StringList names;
            for (const auto& name : canonical::split_tag_values(value)) names.append(edit_utf8(name));
            edit_set_or_erase(properties, "GENRE", names);
        }
    }
    // With id3_ids set, the ids are written as frames by id3_frames::set_musicbrainz_ids instead;
    // doing both would store them twice under different descriptions.
    if (!id3_ids) write_musicbrainz_ids(properties, edit.fields);
    edit_apply_album_artist(properties, edit);
    edit_apply_number(properties, edit.fields, TagField::TrackNumber, TagField::TrackTotal, "TRACKNUMBER", "TRACKTOTAL",
                      combined_numbers);
    edit_apply_number(properties, edit.fields, TagField::DiscNumber, TagField::DiscTotal, "DISCNUMBER", "DISCTOTAL",
                      combined_numbers);
}

// The edit of an ID3v2 tag, whichever container holds it. Field edits use combined numbers,
// because TRCK and TPOS keep "n/total" in one frame.
void edit_id3v2_tag(TagLib::ID3v2::Tag& tag, const tagio::TagEdit& edit) {
    std::visit(Overloaded{
                   [&](const tagio::FieldsEdit& fields) {
                       edit_fields(tag, fields, true, true);
                       id3_frames::set_musicbrainz_ids(tag, fields.fields);
                   },
                   [&](const tagio::CoverEdit& cover) {
                       // Removes front covers and pictures of type Other, then adds the new one.
                       // Back covers, artist pictures and the remaining types stay.
                       const TagLib::ID3v2::FrameList frames = tag.frameList("APIC");
                       for (auto* frame : frames) {
                           const auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                           if (pic && (pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover ||
                                       pic->type() == TagLib::ID3v2::AttachedPictureFrame::Other))
                               tag.removeFrame(frame, true);
                       }
                       auto* pic = new TagLib::ID3v2::AttachedPictureFrame();
                       pic->setTextEncoding(TagLib::String::UTF8);
                       pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                       pic->setMimeType(edit_utf8(cover.mime));
                       pic->setPicture(edit_bytes(cover.bytes));
                       tag.addFrame(pic);
                   },
                   [&](const tagio::RatingEdit& rating) { write_popm_rating(tag, rating.rating); },
                   [&](const tagio::LyricsEdit& lyrics) {
                       // TTML is not written to ID3v2: the edit returns before the removal, so
                       // plain lyrics already in the tag remain.
                       if (lyrics.value == tagio::LyricsTagValue::Ttml) return;
                       tag.removeFrames("USLT");
                       if (lyrics.value != tagio::LyricsTagValue::Text) return;
                       auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
                       // "und" is the ISO 639-2 code for an undetermined language; USLT requires a
                       // language, and the edit carries none.
                       frame->setLanguage("und");
                       frame->setText(edit_utf8(lyrics.text));
                       tag.addFrame(frame);
                   },
               },
               edit);
}

// Renders the tag and returns its frames alone, as tagio::id3v2_frames_of finds them. Major 3
// gives ID3v2.3 frames and every other value gives ID3v2.4.
std::vector<std::uint8_t> id3v2_frame_bytes(TagLib::ID3v2::Tag& tag, std::uint8_t major) {
    const TagLib::ByteVector rendered = tag.render(major == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
    // Only a view, so `rendered` has to live until the bytes are copied into the returned vector.
    const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(rendered.data()), rendered.size());
    const auto frames = tagio::id3v2_frames_of(all);
    return {frames.begin(), frames.end()};
}

// The first picture marked as front cover, copied with its MIME type. Type Other is not accepted
// here, although a cover edit replaces it.
std::optional<tagio::CoverEdit> id3v2_front_cover(const TagLib::ID3v2::Tag& tag) {
    for (const auto* frame : tag.frameList("APIC")) {
        const auto* pic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (pic == nullptr || pic->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover) continue;
        const TagLib::ByteVector data = pic->picture();
        const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
        return tagio::CoverEdit{std::vector<std::uint8_t>(begin, begin + data.size()), pic->mimeType().to8Bit(true)};
    }
    return std::nullopt;
}

// Drops front covers and pictures of type Other from the comment. When there are none it returns
// early and leaves the list untouched.
void remove_cover_pictures(TagLib::Ogg::XiphComment& tag) {
    // The comment's own list deletes its pictures; a copy of it that outlives a
    // removal would delete them twice, so the kept ones are re-made from bytes.
    std::vector<TagLib::ByteVector> kept;
    bool any_cover = false;
    for (const auto* picture : tag.pictureList()) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover || picture->type() == TagLib::FLAC::Picture::Other)
            any_cover = true;
        else
            kept.push_back(picture->render());
    }
    if (!any_cover) return;
    tag.removeAllPictures();
    for (const auto& data : kept) tag.addPicture(new TagLib::FLAC::Picture(data));
}

// Rating and cover edits act directly on the comment and return. Field and lyrics edits go through
// the property map, with ratings and ENCODER set aside meanwhile.
void edit_xiph_comment(TagLib::Ogg::XiphComment& tag, const tagio::TagEdit& edit) {
    if (const auto* rating = std::get_if<tagio::RatingEdit>(&edit)) {
        write_vorbis_rating(tag, rating->rating);
        return;
    }
    if (const auto* cover = std::get_if<tagio::CoverEdit>(&edit)) {
        remove_cover_pictures(tag);
        // The comment takes ownership of the new picture.
        tag.addPicture(new_front_cover(*cover));
        return;
    }
    const auto ratings = take_vorbis_ratings(tag);
    // Copied before the removal, which would otherwise take the values away.
    TagLib::StringList encoders;
    if (tag.contains("ENCODER")) encoders = tag.fieldListMap()["ENCODER"];
    tag.removeFields("ENCODER");
    if (const auto* fields = std::get_if<tagio::FieldsEdit>(&edit)) {
        edit_fields(tag, *fields, false, false);
    } else if (const auto* lyrics = std::get_if<tagio::LyricsEdit>(&edit)) {
        TagLib::PropertyMap properties = tag.properties();
        edit_lyrics_properties(properties, *lyrics, "UNSYNCEDLYRICS", "LYRICS");
        tag.setProperties(properties);
    }
    // Put back with replace off, so a key with several values gets all of them back; with replace
    // on, only the last would remain.
    for (const auto& value : encoders) tag.addField("ENCODER", value, false);
    for (const auto& [key, values] : ratings)
        for (const auto& value : values) tag.addField(key, value, false);
}

// Ratings found in the atoms survive every edit but a rating edit, which replaces them and returns
// early.
void edit_mp4_tag(TagLib::MP4::Tag& tag, const tagio::TagEdit& edit) {
    if (const auto* rating = std::get_if<tagio::RatingEdit>(&edit)) {
        write_mp4_rating(tag, rating->rating);
        return;
    }
    // Kept out of the generic edit, which could neither change nor drop them.
    const auto ratings = take_mp4_ratings(tag);
    std::visit(Overloaded{
                   [&](const tagio::FieldsEdit& fields) { edit_fields(tag, fields, true, false); },
                   [&](const tagio::CoverEdit& cover) {
                       // The atom stores a format code instead of a MIME type; any type other than
                       // PNG, BMP and GIF is marked as JPEG.
                       const auto format = cover.mime == "image/png" ? TagLib::MP4::CoverArt::PNG
                                           : cover.mime == "image/bmp" ? TagLib::MP4::CoverArt::BMP
                                           : cover.mime == "image/gif" ? TagLib::MP4::CoverArt::GIF
                                                                       : TagLib::MP4::CoverArt::JPEG;
                       // A list of one: setting "covr" replaces the whole item, so all earlier
                       // pictures go, as the atom has no picture types to tell them apart.
                       TagLib::MP4::CoverArtList covers;
                       covers.append(TagLib::MP4::CoverArt(format, edit_bytes(cover.bytes)));
                       tag.setItem("covr", TagLib::MP4::Item(covers));
                   },
                   [&](const tagio::RatingEdit&) {},
                   [&](const tagio::LyricsEdit& lyrics) {
                       tag.removeItem("\251lyr");
                       if (lyrics.value != tagio::LyricsTagValue::Remove)
                           tag.setItem("\251lyr", TagLib::MP4::Item(TagLib::StringList(edit_utf8(lyrics.text))));
                   },
               },
               edit);
    for (const auto& [key, item] : ratings) tag.setItem(key, item);
}

// Fields go in as separate number and total items, and the ids as properties. Plain lyrics and
// TTML have different keys, so both are removed before one is written.
void edit_ape_tag(TagLib::APE::Tag& tag, const tagio::TagEdit& edit) {
    std::visit(Overloaded{
                   [&](const tagio::FieldsEdit& fields) { edit_fields(tag, fields, false, false); },
                   [&](const tagio::CoverEdit& cover) {
                       // The new front cover replaces a picture of type other
                       // too, as in every other container.
                       tag.removeItem("Cover Art (Other)");
                       // APEv2 binary cover item: a file name, a NUL, the image.
                       TagLib::ByteVector data("cover.jpg", 9);
                       if (cover.mime == "image/png") data = TagLib::ByteVector("cover.png", 9);
                       data.append('\0');
                       data.append(edit_bytes(cover.bytes));
                       tag.setData("Cover Art (Front)", data);
                   },
                   [&](const tagio::RatingEdit& rating) { write_ape_rating(tag, rating.rating); },
                   [&](const tagio::LyricsEdit& lyrics) {
                       tag.removeItem("UnsyncedLyrics");
                       tag.removeItem("Lyrics");
                       if (lyrics.value == tagio::LyricsTagValue::Text) tag.addValue("UnsyncedLyrics", edit_utf8(lyrics.text), true);
                       if (lyrics.value == tagio::LyricsTagValue::Ttml) tag.addValue("Lyrics", edit_utf8(lyrics.text), true);
                   },
               },
               edit);
}

// Only field edits reach a RIFF INFO tag; a cover, rating or lyrics edit leaves it as it is.
void edit_info_tag(TagLib::RIFF::Info::Tag& tag, const tagio::TagEdit& edit) {
    if (const auto* fields = std::get_if<tagio::FieldsEdit>(&edit)) edit_fields(tag, *fields, false, false);
}

// Returns the comment to edit, created when the file has none. If the tags sit only in an ID3v2
// block, its properties are copied over first, so that the new comment starts with the title,
// artist and so on instead of just the edited field.
TagLib::Ogg::XiphComment& flac_comments_to_edit(TagLib::FLAC::File& file) {
    const auto* id3 = file.ID3v2Tag();
    if (file.hasXiphComment() || !file.hasID3v2Tag() || id3 == nullptr) return *file.xiphComment(true);
    auto& comments = *file.xiphComment(true);
    comments.setProperties(id3->properties());
    return comments;
}

// Works on the file's own picture blocks, not on pictures inside the comment. Front covers and
// type Other are removed and freed, and the file takes ownership of the new picture.
void replace_flac_cover(TagLib::FLAC::File& file, const tagio::CoverEdit& cover) {
    const auto pictures = file.pictureList();
    for (auto* picture : pictures)
        if (picture->type() == TagLib::FLAC::Picture::FrontCover || picture->type() == TagLib::FLAC::Picture::Other)
            file.removePicture(picture, true);
    file.addPicture(new_front_cover(cover));
}

// The comments as key and value pairs in written order, or an empty list when the rendered block
// does not decode.
std::vector<std::pair<std::string, std::string>> comment_pairs(const TagLib::Ogg::XiphComment& tag) {
    // Taken from the block the tag library writes, so the pictures it carries
    // as comments count too and the order is the written one.
    const auto body = tag.render(false);
    const auto decoded = tagio::decode_comments(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<std::size_t>(body.size())));
    return decoded ? tagio::comment_pairs(*decoded) : std::vector<std::pair<std::string, std::string>>{};
}

// The comment block as plain data: the vendor text and one pair per value, so a key with two
// values gives two pairs.
std::optional<tagio::VorbisComments> block_comments(TagLib::Ogg::XiphComment& tag) {
    // Pictures are held apart from the field map and would be missing from the pairs, so a comment
    // with any yields none instead of an incomplete block.
    if (!tag.pictureList().isEmpty()) return std::nullopt;
    tagio::VorbisComments comments{tag.vendorID().to8Bit(true), {}};
    for (const auto& [key, values] : tag.fieldListMap())
        for (const auto& value : values) comments.pairs.emplace_back(key.to8Bit(true), value.to8Bit(true));
    return comments;
}

}  // namespace larkspin::scanner::extract
