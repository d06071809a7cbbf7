#pragma once
// The collations "FOLD" (accent- and case-insensitive order with a case and byte
// tie-break) and "NAME" (FOLD, optionally skipping a leading article). They run
// inside SQLite's sorts on every browse query, so they never block and take an
// ASCII fast path.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A NAME sort key that costs little to make: it keeps the text, where its
// article-stripped part starts and that part's first folded bytes, and builds
// the full NameKey only when a comparison needs it (for a text that is not
// ASCII, whose first bytes leave two keys' order open). compare_name_sort_keys
// gives name_compare of the two texts under the switch as it was when the keys
// were made. For sorting many rows in our own code rather than in SQLite; the
// full key is made on first need, so one thread at a time.
class NameSortKey {
public:
    explicit NameSortKey(std::string text);

    // The text the key was made from: equal texts give equal keys.
    const std::string& text() const noexcept { return text_; }

    friend int compare_name_sort_keys(const NameSortKey& a, const NameSortKey& b);

    // What a key reads of its text, shared with NameSortKeys.
    // (The prefix first and the small fields last: sorts copy these often.)
    struct Parts {
        // The first sixteen bytes of the UTF-8 form of the stripped part's
        // fold key (for ASCII, its bytes lower-cased), the first in the
        // highest byte of `prefix`, the ninth in the highest of `prefix_rest`,
        // zeros past its end. Only the first `prefix_known` bytes are known:
        // all sixteen for a part whose key is known throughout without
        // decomposing it (ASCII, Latin letters, unified ideographs), whose
        // zeros past the end then sort first as its end does; else those
        // before the first code point of another kind.
        std::uint64_t prefix = 0;
        std::uint64_t prefix_rest = 0;
        std::size_t stripped_at = 0;  // the stripped part is the rest of the text from here
        std::uint8_t prefix_known = 0;
        bool ascii = true;
    };
    static_assert(sizeof(Parts) <= 32);
    static Parts parts_of(std::string_view text);
    const Parts& parts() const noexcept { return parts_; }

    // -1 or 1 as the keys of `a` and `b` order when the bytes both prefixes
    // know differ (the order of the two texts, decided without reading them);
    // 0 when those bytes are equal and only the full comparison can tell.
    static int compare_prefixes(const Parts& a, const Parts& b) noexcept {
        const unsigned known = a.prefix_known < b.prefix_known ? a.prefix_known : b.prefix_known;
        const std::uint64_t head = prefix_mask(known);
        if ((a.prefix & head) != (b.prefix & head)) return (a.prefix & head) < (b.prefix & head) ? -1 : 1;
        if (known <= 8) return 0;
        const std::uint64_t rest = prefix_mask(known - 8);
        if ((a.prefix_rest & rest) != (b.prefix_rest & rest)) return (a.prefix_rest & rest) < (b.prefix_rest & rest) ? -1 : 1;
        return 0;
    }

    // The fold keys of a text that is not ASCII: of its stripped part and of
    // the whole text (one key when nothing is stripped).
    struct FoldKeys {
        const FoldKey* stripped = nullptr;
        const FoldKey* full = nullptr;
    };
    // compare_name_sort_keys of two keys given by their texts, parts and (for
    // texts that are not ASCII) fold keys.
    static int compare_parts(std::string_view a, const Parts& a_parts, FoldKeys a_keys, std::string_view b,
                             const Parts& b_parts, FoldKeys b_keys);

private:
    // The highest `bytes` bytes of a word set (all of them from eight on).
    static constexpr std::uint64_t prefix_mask(unsigned bytes) noexcept {
        return bytes == 0 ? 0 : (bytes >= 8 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (64 - 8 * bytes));
    }
    FoldKeys fold_keys() const;

    std::string text_;
    Parts parts_;
    mutable std::unique_ptr<const NameKey> key_;  // for a text that is not ASCII, once a comparison needs it
};

// The NAME sort keys of a listing's column of texts: what a NameSortKey is
// for each, with the texts kept end to end in one buffer, so adding an ASCII
// text allocates nothing once the room is made. compare gives name_compare of
// two added texts under the switch as it was when they were added. A text that
// is not ASCII gets its fold keys when a comparison first needs them, which
// most never do (their first bytes decide), so compare too changes what is
// kept: one thread at a time.
class NameSortKeys {
public:
    // Room for `keys` texts of `bytes` in all.
    void reserve(std::size_t keys, std::size_t bytes);

    // Adds a key for `text`; the answer names it.
    std::uint32_t add(std::string_view text);

    // The added text and what its key reads of it.
    std::string_view text(std::uint32_t key) const noexcept { return text(entries_[key]); }
    const NameSortKey::Parts& parts(std::uint32_t key) const noexcept { return entries_[key].parts; }

    // As compare_name_sort_keys.
    int compare(std::uint32_t a, std::uint32_t b) const;

    std::size_t size() const noexcept { return entries_.size(); }
    std::size_t text_bytes() const noexcept { return text_.size(); }

private:
    static constexpr std::uint32_t kNoKey = UINT32_MAX;
    struct Entry {
        std::size_t at = 0;
        std::size_t size = 0;
        NameSortKey::Parts parts;
        // Into fold_keys_, for a text that is not ASCII once a comparison has
        // needed them; the same key twice when nothing is stripped, rather
        // than a copy of it.
        std::uint32_t stripped_key = kNoKey;
        std::uint32_t full_key = kNoKey;
    };
    std::string_view text(const Entry& e) const noexcept { return std::string_view(text_).substr(e.at, e.size); }
    // Makes the entry's fold keys if it has none yet.
    void make_fold_keys(Entry& e) const;
    NameSortKey::FoldKeys fold_keys(const Entry& e) const noexcept {
        if (e.full_key == kNoKey) return {};
        return {&fold_keys_[e.stripped_key], &fold_keys_[e.full_key]};
    }

    std::string text_;
    mutable std::vector<Entry> entries_;
    mutable std::deque<FoldKey> fold_keys_;  // a deque: a key made for one text leaves the other's in place
};

// The process-wide ignore-articles switch (on at start); NAME reads it at every
// comparison, so a change applies to the next query.
bool ignore_articles();
void set_ignore_articles(bool on);

// Adds "FOLD" and "NAME" to a connection (profile connections and imported
// profile databases).
tl::expected<void, DatabaseError> register_on(sqlite3* db);

}  // namespace larkspin::collation
