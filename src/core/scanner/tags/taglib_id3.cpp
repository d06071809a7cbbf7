/*
 * Converts ID3v2 and ID3v1 tags into the generic Tag. For ID3v2, id3v2_to_tag walks the frame list
 * and id3_add_frame picks a conversion by the frame's C++ class; text frames then branch again on
 * their id, with the tables in taglib_keys as the fallback. Frames of a class without a branch add
 * nothing, while a text frame with an unmapped id is still passed on with the field Unknown. ID3v1
 * has a fixed set of fields and needs no lookup.
 */
#include "core/scanner/tags/taglib_id3.hpp"

#include <string>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include "core/base/strings.hpp"
#include "core/scanner/tags/taglib_keys.hpp"
#include "core/scanner/tags/taglib_text.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace id3 = TagLib::ID3v2;

// Compared in full with the owner of a UFID frame; frames of other owners are skipped.
constexpr std::string_view kId3MusicBrainzUfidOwner = "http://musicbrainz.org";

// Old-style genre references ("13", "(13)") name an ID3v1 genre.
std::string id3_genre_text(const TagLib::String& value) {
    std::string text = utf8_of(value);
    std::string digits = text;
    // "(13)" becomes "13". The size test leaves "()" alone, which then fails the digit test and is
    // returned as it was.
    if (digits.size() > 2 && digits.front() == '(' && digits.back() == ')') digits = digits.substr(1, digits.size() - 2);
    // Three digits at most keep std::stoi from overflowing, and a text such as "1984" stays a
    // text. "(13)Pop" also stays whole, as it does not end in a bracket.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return text;
    // TagLib gives an empty name for a number outside its genre list, and then the original text
    // is kept: "13" becomes "Pop", but "999" stays "999".
    const TagLib::String name = TagLib::ID3v1::genre(std::stoi(digits));
    return name.isEmpty() ? text : utf8_of(name);
}

// TIPL pairs a role with a name; the roles with a generic field become items.
void id3_add_involved_people(Tag& tag, const std::string& key, const TagLib::StringList& fields) {
    // Testing i + 1 keeps the pair inside the list: an empty list runs no step, and a last role
    // without a name is dropped. {"producer", "Ann", "mix"} gives one item.
    for (unsigned i = 0; i + 1 < fields.size(); i += 2) {
        const std::string role = base::to_lower_ascii(utf8_of(fields[i]));
        // A role that matches none of the names below stays Unknown and its pair is skipped, as
        // happens to instruments in a TMCL frame.
        ItemField field = ItemField::Unknown;
        if (role == "arranger") field = ItemField::Arranger;
        else if (role == "engineer") field = ItemField::Engineer;
        else if (role == "producer") field = ItemField::Producer;
        else if (role == "dj-mix") field = ItemField::MixDj;
        else if (role == "mix") field = ItemField::MixEngineer;
        if (field != ItemField::Unknown) add_text_item(tag, field, key, utf8_of(fields[i + 1]));
    }
}

// Ids that need more than a plain copy are handled first. TRCK, TPOS, MVIN and TCON are in the
// frame table too, but reaching the last line would lose the split into number and total or the
// genre names.
void id3_add_text_frame(Tag& tag, const std::string& id, const id3::TextIdentificationFrame& frame) {
    const TagLib::StringList fields = frame.fieldList();
    if (id == "TIPL" || id == "TMCL" || id == "IPLS") {
        id3_add_involved_people(tag, id, fields);
        return;
    }
    if (id == "TRCK") return add_number_pair(tag, ItemField::TrackNumber, ItemField::TrackTotal, id, utf8_joined(fields));
    if (id == "TPOS") return add_number_pair(tag, ItemField::DiscNumber, ItemField::DiscTotal, id, utf8_joined(fields));
    if (id == "MVIN")
        return add_number_pair(tag, ItemField::MovementNumber, ItemField::MovementTotal, id, utf8_joined(fields));
    if (id == "TCON") {
        TagLib::StringList genres;
        // Each value is translated before joining, because a joined text would no longer pass as a
        // bare number: {"17", "(13)"} gives "Rock" and "Pop". UTF8 must be named, as TagLib reads
        // a std::string as Latin-1 by default and would garble other letters.
        for (const auto& value : fields) genres.append(TagLib::String(id3_genre_text(value), TagLib::String::UTF8));
        return add_text_item(tag, ItemField::Genre, id, utf8_joined(genres));
    }
    add_text_item(tag, id3v2_frame_field(id), id, utf8_joined(fields));
}

void id3_add_user_text(Tag& tag, const id3::UserTextIdentificationFrame& frame) {
    TagLib::StringList values = frame.fieldList();
    // The first field is the description itself.
    if (!values.isEmpty()) values.erase(values.begin());
    const std::string description = utf8_of(frame.description());
    // The key keeps the description as written while the lookup ignores ASCII case: "barcode"
    // gives the key "TXXX:barcode" and the field Barcode.
    add_text_item(tag, id3v2_user_text_field(description), "TXXX:" + description, utf8_joined(values));
}

// Rebuilds the body of a POPM frame in its stored order. The zero byte ends the e-mail, so it is
// written even for an empty one; a reader needs it to find the rating.
TagItem id3_popularimeter(const id3::PopularimeterFrame& frame) {
    std::vector<std::uint8_t> value;
    const TagLib::ByteVector email = frame.email().data(TagLib::String::Latin1);
    value.insert(value.end(), email.begin(), email.end());
    value.push_back(0);
    value.push_back(static_cast<std::uint8_t>(frame.rating()));
    const unsigned counter = frame.counter();
    // Highest byte first and four bytes wide whatever the value: a counter of 258 is written as 0,
    // 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<std::uint8_t>(counter >> shift));
    return TagItem{ItemField::Popularimeter, "POPM", std::move(value)};
}

Picture id3_picture(const id3::AttachedPictureFrame& frame) {
    Picture picture;
    // ID3v2 defines picture types 0 to 20; anything above becomes 0, "other".
    picture.type = static_cast<std::uint8_t>(frame.type() <= 20 ? frame.type() : 0);
    // With no MIME type in the frame, picture.mime keeps its default instead of an empty text.
    if (!frame.mimeType().isEmpty()) picture.mime = utf8_of(frame.mimeType());
    picture.description = utf8_of(frame.description());
    picture.data = bytes_of(frame.picture());
    return picture;
}

// The order of the casts matters. TagLib derives the user text and user URL frames from the plain
// ones, so the derived class must be tested first; otherwise a TXXX frame would take the plain
// text path and its description would be read as a value.
void id3_add_frame(Tag& tag, const id3::Frame& frame) {
    // A ByteVector is not zero-terminated, so the length is passed along.
    const std::string id(frame.frameID().data(), frame.frameID().size());
    if (const auto* user = dynamic_cast<const id3::UserTextIdentificationFrame*>(&frame)) {
        id3_add_user_text(tag, *user);
    } else if (const auto* text = dynamic_cast<const id3::TextIdentificationFrame*>(&frame)) {
        id3_add_text_frame(tag, id, *text);
    } else if (const auto* comment = dynamic_cast<const id3::CommentsFrame*>(&frame)) {
        // Described comments are tool data ("iTunNORM"), not the listener's comment.
        const ItemField field = comment->description().isEmpty() ? ItemField::Comment : ItemField::Unknown;
        add_text_item(tag, field, id, utf8_of(comment->text()));
    } else if (const auto* lyrics = dynamic_cast<const id3::UnsynchronizedLyricsFrame*>(&frame)) {
        add_text_item(tag, ItemField::Lyrics, id, utf8_of(lyrics->text()));
    } else if (const auto* user_url = dynamic_cast<const id3::UserUrlLinkFrame*>(&frame)) {
        tag.items.push_back(
            TagItem{ItemField::Unknown, "WXXX:" + utf8_of(user_url->description()), ItemLocator{utf8_of(user_url->url())}});
    } else if (const auto* url = dynamic_cast<const id3::UrlLinkFrame*>(&frame)) {
        // Of the link frames, the table knows WCOP (License); other ids give an Unknown item.
        tag.items.push_back(TagItem{id3v2_frame_field(id), id, ItemLocator{utf8_of(url->url())}});
    } else if (const auto* picture = dynamic_cast<const id3::AttachedPictureFrame*>(&frame)) {
        tag.pictures.push_back(id3_picture(*picture));
    } else if (const auto* popm = dynamic_cast<const id3::PopularimeterFrame*>(&frame)) {
        tag.items.push_back(id3_popularimeter(*popm));
    } else if (const auto* ufid = dynamic_cast<const id3::UniqueFileIdentifierFrame*>(&frame)) {
        if (utf8_of(ufid->owner()) == kId3MusicBrainzUfidOwner) {
            // The identifier is raw bytes; reading them as Latin-1 keeps an ASCII id unchanged.
            const TagLib::ByteVector id_bytes = ufid->identifier();
            add_text_item(tag, ItemField::MusicBrainzRecordingId, id,
                          utf8_of(TagLib::String(id_bytes, TagLib::String::Latin1)));
        }
    }
}

}  // namespace

// Frames are converted in list order and repeated ids are not merged, so two COMM frames are added
// separately.
Tag id3v2_to_tag(const TagLib::ID3v2::Tag& source) {
    Tag tag;
    tag.kind = TagKind::Id3v2;
    for (const auto* frame : source.frameList()) {
        if (frame != nullptr) id3_add_frame(tag, *frame);
    }
    return tag;
}

// ID3v1 stores fields by position and has no keys, so the key names are set here. Empty texts and
// a year or track of 0 mean "not set" and add no item.
Tag id3v1_to_tag(const TagLib::ID3v1::Tag& source) {
    Tag tag;
    tag.kind = TagKind::Id3v1;
    auto add = [&](ItemField field, const char* key, const TagLib::String& value) {
        if (!value.isEmpty()) add_text_item(tag, field, key, utf8_of(value));
    };
    add(ItemField::TrackTitle, "TITLE", source.title());
    add(ItemField::TrackArtist, "ARTIST", source.artist());
    add(ItemField::AlbumTitle, "ALBUM", source.album());
    if (source.year() != 0) add_text_item(tag, ItemField::Year, "YEAR", std::to_string(source.year()));
    add(ItemField::Comment, "COMMENT", source.comment());
    if (source.track() != 0) add_text_item(tag, ItemField::TrackNumber, "TRACK", std::to_string(source.track()));
    add(ItemField::Genre, "GENRE", source.genre());
    return tag;
}

}  // namespace larkspin::scanner::tags
