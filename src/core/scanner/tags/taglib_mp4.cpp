/*
 * Converts TagLib's MP4 item map into the generic Tag. mp4_to_tag turns each atom name into a byte
 * key, and mp4_add_item uses that key to choose the getter that fits the type TagLib stored.
 * Covers become pictures, freeform atoms take their field from their name, and the rest become
 * text items. The type lists here and the field table in taglib_keys are separate, so a new
 * non-text atom may need an entry in both.
 */
#include "core/scanner/tags/taglib_mp4.hpp"

#include <array>
#include <string>

#include <taglib/mp4coverart.h>
#include <taglib/mp4item.h>

#include "core/scanner/tags/taglib_keys.hpp"
#include "core/scanner/tags/taglib_text.hpp"

namespace larkspin::scanner::tags {
namespace {

// The atoms TagLib parses as something other than text; every other atom is a
// list of texts.
constexpr std::array<std::string_view, 5> kMp4BoolAtoms{"cpil", "pgap", "pcst", "hdvd", "shwm"};
// "\xA9mvi" can stay one literal because "m" is not a hex digit and ends the escape.
constexpr std::array<std::string_view, 3> kMp4IntAtoms{"tmpo", "\xA9mvi", "\xA9mvc"};
constexpr std::array<std::string_view, 3> kMp4ByteAtoms{"rtng", "akID", "stik"};
// None of these has a row in the atom table, so their items carry the field Unknown under the
// atom's own key.
constexpr std::array<std::string_view, 7> kMp4UIntAtoms{"tvsn", "tves", "cnID", "sfID", "atID", "geID", "cmID"};

template <std::size_t N>
bool mp4_in(const std::array<std::string_view, N>& list, std::string_view atom) {
    for (auto entry : list) {
        if (entry == atom) return true;
    }
    return false;
}

// A "covr" atom has no picture type, so each image counts as a front cover. For a format not
// listed, the MIME type keeps its default and the data is still copied.
Picture mp4_cover(const TagLib::MP4::CoverArt& cover) {
    Picture picture;
    picture.type = kFrontCover;
    switch (cover.format()) {
        case TagLib::MP4::CoverArt::JPEG: picture.mime = "image/jpeg"; break;
        case TagLib::MP4::CoverArt::PNG: picture.mime = "image/png"; break;
        case TagLib::MP4::CoverArt::BMP: picture.mime = "image/bmp"; break;
        case TagLib::MP4::CoverArt::GIF: picture.mime = "image/gif"; break;
        default: break;
    }
    picture.data = bytes_of(cover.data());
    return picture;
}

void mp4_add_freeform(Tag& tag, const std::string& key, const TagLib::MP4::Item& item) {
    // "----:com.apple.iTunes:NAME": the field follows the name after the mean.
    const auto name_at = key.rfind(':');
    // "----:com.apple.iTunes:LABEL" is looked up as "LABEL". With no colon, rfind gives npos, npos
    // + 1 wraps to 0 and the whole key is used.
    const ItemField field = mp4_freeform_field(std::string_view(key).substr(name_at + 1));
    if (item.atomDataType() == TagLib::MP4::TypeUTF8 || item.atomDataType() == TagLib::MP4::TypeUTF16) {
        for (const auto& value : item.toStringList()) add_text_item(tag, field, key, utf8_of(value));
        return;
    }
    // Data not marked as UTF-8 or UTF-16 is kept as raw bytes, one binary item per value, under
    // the same field.
    for (const auto& value : item.toByteVectorList()) tag.items.push_back(TagItem{field, key, bytes_of(value)});
}

// The getter must match the stored type, as a TagLib item does not convert between types; reading
// a number through toStringList() would not give its text.
void mp4_add_item(Tag& tag, const std::string& key, const TagLib::MP4::Item& item) {
    if (key == "covr") {
        for (const auto& cover : item.toCoverArtList()) tag.pictures.push_back(mp4_cover(cover));
        return;
    }
    if (key.rfind("----", 0) == 0) return mp4_add_freeform(tag, key, item);
    const ItemField field = mp4_atom_field(key);
    if (key == "trkn" || key == "disk") {
        const auto pair = item.toIntPair();
        const bool track = key == "trkn";
        // A 0 means "not given": (3, 12) adds a number and a total under the same key, (3, 0) adds
        // just the number 3.
        if (pair.first > 0)
            add_text_item(tag, track ? ItemField::TrackNumber : ItemField::DiscNumber, key, std::to_string(pair.first));
        if (pair.second > 0)
            add_text_item(tag, track ? ItemField::TrackTotal : ItemField::DiscTotal, key, std::to_string(pair.second));
    } else if (mp4_in(kMp4BoolAtoms, key)) {
        add_text_item(tag, field, key, item.toBool() ? "1" : "0");
    } else if (mp4_in(kMp4IntAtoms, key)) {
        add_text_item(tag, field, key, std::to_string(item.toInt()));
    } else if (mp4_in(kMp4ByteAtoms, key)) {
        // toByte() gives an unsigned char; std::to_string promotes it to int, so the value is
        // written as digits and not as a character.
        add_text_item(tag, field, key, std::to_string(item.toByte()));
    } else if (mp4_in(kMp4UIntAtoms, key)) {
        add_text_item(tag, field, key, std::to_string(item.toUInt()));
    } else if (key == "plID") {
        add_text_item(tag, field, key, std::to_string(item.toLongLong()));
    } else {
        for (const auto& value : item.toStringList()) add_text_item(tag, field, key, utf8_of(value));
    }
}

}  // namespace

Tag mp4_to_tag(const TagLib::MP4::Tag& source) {
    Tag tag;
    tag.kind = TagKind::Mp4Ilst;
    // The map is sorted by name, so items follow that order and not the one in the file.
    for (const auto& [name, item] : source.itemMap()) {
        // Freeform names can hold letters outside Latin-1, so they are kept as UTF-8 and skip the
        // conversion below.
        if (name.startsWith("----")) {
            mp4_add_item(tag, utf8_of(name), item);
            continue;
        }
        // Atom names are four Latin-1 bytes ("\xA9nam"); the key keeps those bytes.
        const TagLib::ByteVector raw = name.data(TagLib::String::Latin1);
        mp4_add_item(tag, std::string(raw.data(), raw.size()), item);
    }
    return tag;
}

}  // namespace larkspin::scanner::tags
