#pragma once
// The collations "FOLD" (accent- and case-insensitive order with a case and byte
// tie-break) and "NAME" (FOLD, optionally skipping a leading article). They run
// inside SQLite's sorts on every browse query, so they never block and take an
// ASCII fast path.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

struct sqlite3;

namespace larkspin::collation {

// -1, 0 or 1 as `a` sorts before, with or after `b`. Invalid UTF-8 reads as U+FFFD.
int fold_compare(std::string_view a, std::string_view b);

// The NAME sorting key of `text` when articles are ignored ("The Beatles" →
// "Beatles"); a view into `text`.
std::string_view strip_leading_article(std::string_view text);

// NAME order: fold order of the article-stripped keys while the switch is on, the
// full texts breaking ties; plain fold order while it is off.
int name_compare(std::string_view a, std::string_view b);

// A precomputed FOLD sort key: comparing two keys gives fold_compare of their
// texts. Worth it when one text takes part in many comparisons (a heap or sort in
// our own code rather than in SQLite).
struct FoldKey {
    std::u32string primary;  // decomposed, marks dropped, lower-cased, base letters
    std::u32string lowered;  // full lower-case mapping alone
    std::u32string text;     // the code points as read
    auto operator<=>(const FoldKey&) const = default;
};
FoldKey fold_key(std::string_view text);

// A precomputed NAME sort key under the ignore-articles switch as it is now.
struct NameKey {
    FoldKey stripped;  // the article-stripped key (the full text when the switch is off)
    FoldKey full;
    auto operator<=>(const NameKey&) const = default;
};
NameKey name_key(std::string_view text);

// A NAME sort key that costs nothing to make for ASCII text (which most names
// are): it keeps the text and where its article-stripped part starts, and builds
// the full NameKey only for other texts. compare_name_sort_keys gives
// name_compare of the two texts under the switch as it was when the keys were
// made. For sorting many rows in our own code rather than in SQLite.
class NameSortKey {
public:
    explicit NameSortKey(std::string text);

    // The text the key was made from: equal texts give equal keys.
    const std::string& text() const noexcept { return text_; }

    // For ASCII text, a number that orders two keys as compare_name_sort_keys
    // does wherever the numbers differ (equal numbers need the full
    // comparison); none for other texts. Sorting many keys compares these
    // first, without reaching the texts.
    std::optional<std::uint64_t> ascii_prefix() const noexcept {
        return ascii_ ? std::optional<std::uint64_t>(prefix_) : std::nullopt;
    }

    friend int compare_name_sort_keys(const NameSortKey& a, const NameSortKey& b);

private:
    std::string text_;
    std::size_t stripped_at_ = 0;  // the stripped part is the rest of the text from here
    bool ascii_ = true;
    // For ASCII text: the stripped part's first eight bytes lower-cased, the
    // first in the highest byte, zeros past its end. Two keys whose prefixes
    // differ are ordered by them alone.
    std::uint64_t prefix_ = 0;
    std::unique_ptr<const NameKey> key_;  // only when the text is not ASCII
};

// The process-wide ignore-articles switch (on at start); NAME reads it at every
// comparison, so a change applies to the next query.
bool ignore_articles();
void set_ignore_articles(bool on);

// Adds "FOLD" and "NAME" to a connection (profile connections and imported
// profile databases).
tl::expected<void, DatabaseError> register_on(sqlite3* db);

}  // namespace larkspin::collation
