#pragma once
// The repair of legacy-encoded ID3 text: texts of the ID3v1 and ID3v2 tags that
// hold only characters up to U+00FF, at least one of them above U+007F, are the
// bytes of a legacy encoding read as Latin-1. One encoding is guessed per tag and
// every such text that decodes cleanly in it is replaced by its decoding.
#include <optional>
#include <string>
#include <string_view>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::legacy_text {

// Repairs the ID3v1 and ID3v2 tags in the order the file lists them; other tag
// kinds are left alone. Never fails.
void repair_tagged_file(FileTags& file);

// Repairs one tag's text items in place: no item is added, dropped or moved.
void repair_tag_texts(Tag& tag);

}  // namespace larkspin::scanner::legacy_text
