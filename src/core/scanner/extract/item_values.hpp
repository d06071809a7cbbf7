#pragma once
// The values of one generic field across a tag's items, for the readers that use
// every item of a field rather than the first (credits, ids, multi-valued names).
#include <string>
#include <string_view>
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

// The track's genre names: every value of the tag's genre items, split at ';',
// '\' and NUL, pieces trimmed, empty ones and repeats (by canonical form) dropped,
// each kept as written, in order of first appearance.
std::vector<std::string> split_genres(const Tag& tag);
// The same rule over one genre text (the DSD readers give one).
std::vector<std::string> split_genres(std::string_view text);

}  // namespace larkspin::scanner::extract
