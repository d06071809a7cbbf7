/*
 * Maps a Xiph comment block and a list of FLAC pictures to one Tag of the Vorbis kind, copying the
 * text and picture data out of TagLib's objects. The field name chooses the item field, and its
 * original spelling stays as the key.
 */
#include "core/scanner/tags/taglib_xiph.hpp"

#include "core/scanner/tags/item_keys.hpp"
#include "core/scanner/tags/taglib_text.hpp"

namespace larkspin::scanner::tags {

Picture flac_picture(const TagLib::FLAC::Picture& source) {
    Picture picture;
    const int type = static_cast<int>(source.type());
    // Picture types run from 0 to 20; anything else becomes 0 (other) before the cast, which would
    // otherwise turn 256 + 3 into 3.
    picture.type = static_cast<std::uint8_t>(type >= 0 && type <= 20 ? type : 0);
    // An empty MIME type leaves the picture's default in place.
    if (!source.mimeType().isEmpty()) picture.mime = utf8_of(source.mimeType());
    picture.description = utf8_of(source.description());
    picture.data = bytes_of(source.data());
    return picture;
}

Tag xiph_to_tag(const TagLib::Ogg::XiphComment& source, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    Tag tag;
    tag.kind = TagKind::VorbisComments;
    // Each comment is one item: a field written twice stays two items.
    for (const auto& [name, values] : source.fieldListMap()) {
        const std::string key = utf8_of(name);
        const ItemField field = field_for_vorbis_name(key);
        for (const auto& value : values) {
            // Only these two fields can carry a total behind a slash; a slash in other text, such
            // as a title, must stay.
            if (field == ItemField::TrackNumber || field == ItemField::DiscNumber) {
                const ItemField total = field == ItemField::TrackNumber ? ItemField::TrackTotal : ItemField::DiscTotal;
                add_number_pair(tag, field, total, key, utf8_of(value));
            } else {
                add_text_item(tag, field, key, utf8_of(value));
            }
        }
    }
    for (const auto* picture : pictures) {
        if (picture != nullptr) tag.pictures.push_back(flac_picture(*picture));
    }
    return tag;
}

}  // namespace larkspin::scanner::tags
