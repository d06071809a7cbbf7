#pragma once
// The custom tags of one tag, by its kind: the generic items first (under their
// Vorbis comment names), then the items only this kind has, under their own keys.
#include <vector>

#include "core/scanner/extra_tags/extra_tags.hpp"

namespace larkspin::scanner::extra_tags {

// Generic items, then each user text frame ("TXXX") as (description, text).
void from_id3v2(std::vector<TagPair>& pairs, const Tag& tag);
// Generic items, then every other comment as (field name, value).
void from_vorbis(std::vector<TagPair>& pairs, const Tag& tag);
// Generic items, then every other text item except "rating" as (key, value).
void from_ape(std::vector<TagPair>& pairs, const Tag& tag);
// Generic items, then each freeform atom ("----", any mean) as (name, text);
// four-character atoms are left out.
void from_mp4(std::vector<TagPair>& pairs, const Tag& tag);
// Each INFO item: an id with no generic field under the id, an interpreted field
// not at all, any other field under its Vorbis comment name (else the id).
void from_riff_info(std::vector<TagPair>& pairs, const Tag& tag);

}  // namespace larkspin::scanner::extra_tags
