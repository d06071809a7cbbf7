#pragma once
// Which custom tags are kept, and in what form: keys in ASCII upper case of 1 to
// 64 bytes, values of at most 512 bytes, the first value of a key winning, and
// nothing the scanner stores elsewhere (ReplayGain, ratings, MusicBrainz ids,
// lyrics, cover art, cue sheets).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scanner/extra_tags/extra_tags.hpp"

namespace larkspin::scanner::extra_tags {

inline constexpr std::size_t kMaxKeyBytes = 64;
inline constexpr std::size_t kMaxValueBytes = 512;

// Trimmed; none when empty; else the longest prefix of at most 512 bytes that
// ends on a character boundary.
std::optional<std::string> clip_value(std::string_view text);

// Appends (key, value) when admitted: the key trimmed and ASCII-upper-cased, 1 to
// 64 bytes, not excluded; the value's first NUL-separated value, trimmed,
// non-empty, clipped to 512 bytes. A key already in the list is appended again:
// keep_first_of_each_key drops the later ones once every pair is in, so a tag of
// many comments costs one sort rather than a search of the list per comment.
void push(std::vector<TagPair>& pairs, std::string_view key, std::string_view value);

// Sorts the pairs by key, byte-wise, keeping only the first pushed of each key.
void keep_first_of_each_key(std::vector<TagPair>& pairs);

// Whether an upper-cased key is one the scanner never stores as a custom tag.
bool is_excluded_key(std::string_view upper_key);

// Whether the scanner reads `field` itself (titles, artists, numbers, dates,
// compilation, ReplayGain, genre, key, lyrics, popularimeter).
bool is_interpreted_field(ItemField field);

// Pushes every generic item of `tag` whose field is not interpreted and whose
// value is text, under the field's Vorbis comment name (fields without one are
// skipped).
void push_generic_items(std::vector<TagPair>& pairs, const Tag& tag);

}  // namespace larkspin::scanner::extra_tags
