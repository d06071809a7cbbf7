/*
 * Copies TagLib strings and byte vectors into standard containers and appends text items to a Tag,
 * so that the format mappings share one treatment of encoding and number pairs.
 */
#include "core/scanner/tags/taglib_text.hpp"

#include <utility>

namespace larkspin::scanner::tags {

std::string utf8_of(const TagLib::String& text) { return text.to8Bit(true); }

std::string utf8_joined(const TagLib::StringList& values) {
    std::string out;
    bool first = true;
    for (const auto& value : values) {
        // The separator goes before every value but the first, so an empty first value still keeps
        // its place.
        if (!first) out.push_back('\0');
        first = false;
        out += utf8_of(value);
    }
    return out;
}

std::vector<std::uint8_t> bytes_of(const TagLib::ByteVector& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return {data, data + bytes.size()};
}

void add_text_item(Tag& tag, ItemField field, std::string key, std::string text) {
    tag.items.push_back(TagItem{field, std::move(key), ItemText{std::move(text)}});
}

void add_number_pair(Tag& tag, ItemField number, ItemField total, const std::string& key, std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        add_text_item(tag, number, key, std::string(text));
        return;
    }
    add_text_item(tag, number, key, std::string(text.substr(0, slash)));
    // "3/" adds no total item, and only the first slash splits: "3/12/4" gives the total "12/4".
    if (slash + 1 < text.size()) add_text_item(tag, total, key, std::string(text.substr(slash + 1)));
}

}  // namespace larkspin::scanner::tags
