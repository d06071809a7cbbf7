#pragma once
// The values of one generic field across a tag's items, for the readers that use
// every item of a field rather than the first (credits, ids, multi-valued names).
#include <string>
#include <vector>

#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

// The text values of every item carrying `field`, in tag order, each cut at every
// NUL into separate values (ID3v2 writes several values into one frame that way).
// Items whose value is not text are skipped.
std::vector<std::string> field_values(const Tag& tag, ItemField field);

// canonical::split_tag_values over the text values of every item carrying
// `field`, in tag order: one value per canonical key, first spelling kept.
std::vector<std::string> split_tag_values(const Tag& tag, ItemField field);

}  // namespace larkspin::scanner::extract
