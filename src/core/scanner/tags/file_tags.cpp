/*
 * Lookups over the tag model are linear scans that hand back pointers or views into its vectors
 * and strings, so a result is valid only while those stay unchanged, and absence is null or none.
 */
#include "core/scanner/tags/file_tags.hpp"

#include <utility>

#include "core/base/strings.hpp"

namespace larkspin::scanner {

const TagItem* Tag::first(ItemField field) const {
    for (const auto& item : items) {
        if (item.field == field) return &item;
    }
    return nullptr;
}

std::optional<std::string_view> Tag::text(ItemField field) const {
    const TagItem* item = first(field);
    if (item == nullptr) return std::nullopt;
    // Only the first item of the field is examined: if it is binary, the answer is none even when
    // a text item follows.
    if (const auto* value = std::get_if<ItemText>(&item->value)) return std::string_view(value->text);
    return std::nullopt;
}

const TagItem* Tag::first_with_key(std::string_view key) const {
    for (const auto& item : items) {
        if (base::equals_ignore_ascii_case(item.key, key)) return &item;
    }
    return nullptr;
}

std::optional<TagKind> primary_tag_kind(FileType type) {
    switch (type) {
        case FileType::Mpeg:
        case FileType::Aac:
        case FileType::Aiff:
        case FileType::Wav: return TagKind::Id3v2;
        case FileType::Flac:
        case FileType::Opus:
        case FileType::Vorbis:
        case FileType::Speex: return TagKind::VorbisComments;
        case FileType::Mp4: return TagKind::Mp4Ilst;
        case FileType::Ape:
        case FileType::WavPack:
        case FileType::Musepack: return TagKind::Ape;
        case FileType::Custom: return std::nullopt;
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new type is not handled.
    return std::nullopt;
}

const Tag* FileTags::tag_of(TagKind kind) const {
    for (const auto& tag : tags) {
        if (tag.kind == kind) return &tag;
    }
    return nullptr;
}

const Tag* FileTags::primary_tag() const {
    const auto kind = primary_tag_kind(type);
    return kind ? tag_of(*kind) : nullptr;
}

// as_const selects the const overload; without it this would call itself forever. Casting const
// away is valid because this object is not const here.
Tag* FileTags::primary_tag() { return const_cast<Tag*>(std::as_const(*this).primary_tag()); }

const Tag* FileTags::primary_or_first_tag() const {
    if (const Tag* tag = primary_tag()) return tag;
    return tags.empty() ? nullptr : &tags.front();
}

}  // namespace larkspin::scanner
