#include "core/scanner/legacy_text/repair.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/text/text_encoding.hpp"

namespace larkspin::scanner::legacy_text {

std::optional<std::string> latin1_bytes(std::string_view utf8) {
    std::string bytes;
    bool high = false;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Two-byte forms C2 and C3 carry U+0080 to U+00FF; anything else is above.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        bytes.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
        high = true;
        i += 2;
    }
    if (!high) return std::nullopt;
    return bytes;
}

void repair_tag_texts(Tag& tag) {
    std::vector<std::size_t> positions;
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < tag.items.size(); ++i) {
        const auto* text = std::get_if<ItemText>(&tag.items[i].value);
        if (text == nullptr) continue;
        if (auto bytes = latin1_bytes(text->text)) {
            positions.push_back(i);
            candidates.push_back(std::move(*bytes));
        }
    }
    const auto encoding = text_encoding::guess_legacy_encoding(candidates);
    if (!encoding) return;
    for (std::size_t k = 0; k < positions.size(); ++k) {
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
