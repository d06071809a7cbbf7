#pragma once
// Hand-built tags for the scanner's interpretation tests: items written the way
// the tag reader hands them over (generic field and the format's own key).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::test {

inline scanner::TagItem text_item(scanner::ItemField field, std::string key, std::string text) {
    return {field, std::move(key), scanner::ItemText{std::move(text)}};
}

// A format-specific item that maps to no generic field.
inline scanner::TagItem own_item(std::string key, std::string text) {
    return text_item(scanner::ItemField::Unknown, std::move(key), std::move(text));
}

inline scanner::TagItem binary_item(scanner::ItemField field, std::string key, std::vector<std::uint8_t> bytes) {
    return {field, std::move(key), scanner::ItemBinary(std::move(bytes))};
}

inline scanner::Tag tag_of(scanner::TagKind kind, std::vector<scanner::TagItem> items) {
    return {kind, std::move(items), {}};
}

inline scanner::FileTags file_of(scanner::FileType type, std::vector<scanner::Tag> tags) {
    scanner::FileTags file;
    file.type = type;
    file.tags = std::move(tags);
    return file;
}

}  // namespace larkspin::test
