/*
 * Turns TagLib's APEv2 tags and RIFF INFO lists into the generic tag model. Both converters walk
 * the source map once and add to a fresh tag, looking up each key's generic field while keeping
 * the key itself beside the value.
 */
#include "core/scanner/tags/taglib_ape.hpp"

#include <taglib/apeitem.h>

#include "core/scanner/tags/taglib_keys.hpp"
#include "core/scanner/tags/taglib_text.hpp"

namespace larkspin::scanner::tags {

Tag ape_to_tag(const TagLib::APE::Tag& source) {
    Tag tag;
    tag.kind = TagKind::Ape;
    for (const auto& [upper_key, item] : source.itemListMap()) {
        // The map's own key is upper-cased by TagLib; the item keeps the spelling found in the
        // file.
        const std::string key = utf8_of(item.key());
        const ItemField field = ape_key_field(key);
        switch (item.type()) {
            case TagLib::APE::Item::Text:
                if (field == ItemField::TrackNumber) {
                    // APEv2 writes number and total under one key, as in "3/12", so the total's
                    // field goes along.
                    add_number_pair(tag, field, ItemField::TrackTotal, key, utf8_joined(item.values()));
                } else if (field == ItemField::DiscNumber) {
                    add_number_pair(tag, field, ItemField::DiscTotal, key, utf8_joined(item.values()));
                } else {
                    add_text_item(tag, field, key, utf8_joined(item.values()));
                }
                break;
            case TagLib::APE::Item::Binary:
                tag.items.push_back(TagItem{field, key, bytes_of(item.binaryData())});
                break;
            case TagLib::APE::Item::Locator:
                tag.items.push_back(TagItem{field, key, ItemLocator{utf8_joined(item.values())}});
                break;
        }
    }
    return tag;
}

Tag riff_info_to_tag(const TagLib::RIFF::Info::Tag& source) {
    Tag tag;
    tag.kind = TagKind::RiffInfo;
    for (const auto& [id_bytes, value] : source.fieldListMap()) {
        // The explicit length matters because a byte vector need not end in NUL.
        const std::string id(id_bytes.data(), id_bytes.size());
        add_text_item(tag, riff_info_field(id), id, utf8_of(value));
    }
    return tag;
}

}  // namespace larkspin::scanner::tags
