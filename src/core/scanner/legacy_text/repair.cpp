/*
 * Collects a tag's Latin-1 byte texts, has one encoding guessed from all of them, then writes the
 * decodings back. Each tag is handled separately, so two tags of one file may get different
 * encodings.
 */
#include "core/scanner/legacy_text/repair.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/text/text_encoding.hpp"

namespace larkspin::scanner::legacy_text {

void repair_tag_texts(Tag& tag) {
    // Runs parallel to candidates: entry k of both belongs to the same item.
    std::vector<std::size_t> positions;
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < tag.items.size(); ++i) {
        const auto* text = std::get_if<ItemText>(&tag.items[i].value);
        if (text == nullptr) continue;
        if (auto bytes = text_encoding::latin1_bytes(text->text)) {
            positions.push_back(i);
            candidates.push_back(std::move(*bytes));
        }
    }
    const auto encoding = text_encoding::guess_legacy_encoding(candidates);
    if (!encoding) return;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        // A text that does not decode keeps its old value.
        if (auto decoded = text_encoding::decode_legacy_strict(candidates[k], *encoding))
            std::get<ItemText>(tag.items[positions[k]].value).text = std::move(*decoded);
    }
}

void repair_tagged_file(FileTags& file) {
    for (auto& tag : file.tags) {
        if (tag.kind == TagKind::Id3v1 || tag.kind == TagKind::Id3v2) repair_tag_texts(tag);
    }
}

}  // namespace larkspin::scanner::legacy_text
