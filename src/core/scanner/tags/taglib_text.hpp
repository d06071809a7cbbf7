#pragma once
// Small conversions between TagLib's values and the tag model, shared by the
// per-format mappings.
#include <string>
#include <string_view>
#include <vector>

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

std::string utf8_of(const TagLib::String& text);
// The values of a multi-valued field joined with NUL, as ID3v2.4 and APE store
// them, so readers that cut at NUL see every value.
std::string utf8_joined(const TagLib::StringList& values);
std::vector<std::uint8_t> bytes_of(const TagLib::ByteVector& bytes);

void add_text_item(Tag& tag, ItemField field, std::string key, std::string text);

// A "number/total" value ("3/12") as a number item and, when present, a total
// item under the same key; any other text goes into the number item as it is.
void add_number_pair(Tag& tag, ItemField number, ItemField total, const std::string& key, std::string_view text);

}  // namespace larkspin::scanner::tags
