#pragma once
// How two titles are compared before albums are matched: the edition and
// featuring clean-ups and a text similarity over the names' comparison forms
// (name_match::normalize_name). Pure functions; any thread.
#include <string>
#include <string_view>

namespace larkspin::enrichment {

namespace matching {

// The title without what follows its first "(" or "[" (unless nothing would be
// left), then without a trailing " - single" and then " - ep" (any case).
std::string_view strip_release_suffix(std::string_view title);

// The title cut before the first featuring marker ("(feat.", " feat. ", ...),
// unless nothing would be left; else the trimmed title.
std::string_view strip_featuring(std::string_view title);

// text_similarity, or that of the two titles without edition suffixes when that
// is higher.
double title_similarity(std::string_view a, std::string_view b);

}  // namespace matching

namespace album_match {

// 1 − the Levenshtein distance (over Unicode characters) of the comparison
// forms divided by the longer one's length; 0.5 when either form is empty.
double text_similarity(std::string_view a, std::string_view b);

}  // namespace album_match
}  // namespace larkspin::enrichment
