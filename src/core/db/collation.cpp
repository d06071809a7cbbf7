#include "core/db/collation.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/strings.hpp"
#include "core/base/text_hash.hpp"
#include "core/base/utf8.hpp"
#include "core/text/fold.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/code_point_order.hpp"
#include "core/unicode/normalize.hpp"

namespace larkspin::collation {
namespace {

std::atomic<bool> g_ignore_articles{true};

int sign(int v) { return (v > 0) - (v < 0); }

// Eight bytes at a time: sorts ask this of both texts on every comparison. A
// text of eight bytes or more ends with the word of its last eight, which may
// read some bytes twice.
bool is_ascii(std::string_view s) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const auto word_at = [&](std::size_t i) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        return word;
    };
    if (s.size() < 8) {
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < s.size(); i += 8)
        if ((word_at(i) & kHighBits) != 0) return false;
    return (word_at(s.size() - 8) & kHighBits) == 0;
}

int compare_ascii_folded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = base::to_lower_ascii(a[i]);
        const char y = base::to_lower_ascii(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The text read as code points, invalid sequences as U+FFFD, in UTF-16.
std::u16string to_utf16_lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = text::next_code_point(text, pos);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    return out;
}

// Decomposed, marks dropped, lower-cased in full, base letters applied.
std::u16string primary_key(const std::u16string& s) {
    std::u16string stripped;
    const std::u16string decomposed = unicode::nfd(s);
    stripped.reserve(decomposed.size());
    for (char16_t unit : decomposed)
        if (!text::is_dropped_mark(unit)) stripped.push_back(unit);  // every dropped range lies in the BMP
    std::u16string lowered = unicode::to_lower(stripped);
    for (auto& unit : lowered) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // the table holds BMP letters only
        unit = static_cast<char16_t>(text::base_letter_table(unit));
    }
    return lowered;
}

// The rest after an elided article is kept only when it holds something besides
// white space.
bool has_content(std::string_view rest) { return !base::trim_start(rest).empty(); }

// fold_compare of two ASCII texts.
int fold_compare_ascii(std::string_view a, std::string_view b) {
    if (const int primary = compare_ascii_folded(a, b); primary != 0) return primary;
    const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes != 0) return sign(bytes);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int fold_compare(std::string_view a, std::string_view b) {
    if (is_ascii(a) && is_ascii(b)) return fold_compare_ascii(a, b);
    const std::u16string ua = to_utf16_lossy(a);
    const std::u16string ub = to_utf16_lossy(b);
    if (const int primary = unicode::compare_code_point_order(primary_key(ua), primary_key(ub)); primary != 0) return primary;
    if (const int lowered = unicode::compare_code_point_order(unicode::to_lower(ua), unicode::to_lower(ub)); lowered != 0) return lowered;
    // Code-point order of the texts as read is the byte order of their UTF-8 form.
    return unicode::compare_code_point_order(ua, ub);
}

namespace {

// The articles a name may start with, by their first letter. No two of one
// letter can both be followed by a space at the start of a text.
std::span<const std::string_view> articles_starting_with(char first) {
    static constexpr std::array<std::string_view, 1> kT{"the"};
    static constexpr std::array<std::string_view, 2> kA{"a", "an"};
    static constexpr std::array<std::string_view, 7> kL{"le", "la", "les", "l", "los", "las", "lo"};
    static constexpr std::array<std::string_view, 3> kD{"der", "die", "das"};
    static constexpr std::array<std::string_view, 1> kH{"het"};
    static constexpr std::array<std::string_view, 1> kE{"el"};
    static constexpr std::array<std::string_view, 1> kI{"il"};
    static constexpr std::array<std::string_view, 1> kG{"gli"};
    switch (first) {
        case 't': return kT;
        case 'a': return kA;
        case 'l': return kL;
        case 'd': return kD;
        case 'h': return kH;
        case 'e': return kE;
        case 'i': return kI;
        case 'g': return kG;
        default: return {};
    }
}

}  // namespace

std::string_view strip_leading_article(std::string_view text) {
    const std::string_view s = base::trim_start(text);
    // Sorts call this on every comparison; most names cannot start with an
    // article, and only those with the text's first letter are tried.
    if (s.empty()) return s;
    const std::span<const std::string_view> articles = articles_starting_with(base::to_lower_ascii(s[0]));
    if (articles.empty()) return s;
    for (const auto article : articles) {
        if (s.size() < article.size() + 2) continue;
        if (!base::starts_with_lower_ascii(s, article) || s[article.size()] != ' ') continue;
        const std::string_view rest = base::trim_start(s.substr(article.size()));
        if (!rest.empty()) return rest;
    }
    if (s.size() >= 3 && (s[0] == 'l' || s[0] == 'L') && s[1] == '\'' && has_content(s.substr(2))) return s.substr(2);
    if (s.size() >= 5 && (s[0] == 'l' || s[0] == 'L') && s.substr(1, 3) == "\xE2\x80\x99" && has_content(s.substr(4)))
        return s.substr(4);
    return s;
}

int name_compare(std::string_view a, std::string_view b) {
    if (!ignore_articles()) return fold_compare(a, b);
    if (const int keys = fold_compare(strip_leading_article(a), strip_leading_article(b)); keys != 0) return keys;
    return fold_compare(a, b);
}

namespace {

std::u32string to_utf32(const std::u16string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t unit = s[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

// Below U+0250 (ASCII, Latin-1 and the Latin extensions) a text's fold key is
// the concatenation of its code points' keys: none of them is a combining mark,
// each canonical decomposition starts with a base letter and adds only marks
// the key drops, and the root locale's lower-case mapping has no context rule
// there (final sigma is Greek). So names with accented Latin letters, the most
// common non-ASCII names, fold by table instead of through ICU.
constexpr char32_t kTabledFoldEnd = 0x250;

struct TabledFold {
    std::u32string primary;
    std::u32string lowered;
    std::string primary_utf8;  // for the sort keys' prefixes
};

const std::vector<TabledFold>& tabled_folds() {
    static const std::vector<TabledFold> table = [] {
        std::vector<TabledFold> made(kTabledFoldEnd);
        for (char32_t c = 0; c < kTabledFoldEnd; ++c) {
            const std::u16string one(1, static_cast<char16_t>(c));
            made[c] = {to_utf32(primary_key(one)), to_utf32(unicode::to_lower(one)), {}};
            for (const char32_t folded : made[c].primary) base::append_utf8(made[c].primary_utf8, folded);
        }
        return made;
    }();
    return table;
}

// The fold key from the table, or none when a code point lies beyond it.
bool tabled_fold_key(std::string_view text, FoldKey& key) {
    const std::vector<TabledFold>& table = tabled_folds();
    key.text.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = text::next_code_point(text, pos);
        if (c >= kTabledFoldEnd) return false;
        key.text.push_back(c);
        key.primary += table[c].primary;
        key.lowered += table[c].lowered;
    }
    return true;
}

}  // namespace

FoldKey fold_key(std::string_view text) {
    FoldKey key;
    if (is_ascii(text)) {
        key.text.assign(text.begin(), text.end());
        key.lowered.reserve(text.size());
        for (char c : text) key.lowered.push_back(static_cast<char32_t>(base::to_lower_ascii(c)));
        key.primary = key.lowered;
        return key;
    }
    if (tabled_fold_key(text, key)) return key;
    key = FoldKey{};
    const std::u16string u = to_utf16_lossy(text);
    key.primary = to_utf32(primary_key(u));
    key.lowered = to_utf32(unicode::to_lower(u));
    key.text = to_utf32(u);
    return key;
}

NameKey name_key(std::string_view text) {
    NameKey key;
    key.full = fold_key(text);
    // Most names have no article to strip: their stripped key is the full one.
    const std::string_view stripped = ignore_articles() ? strip_leading_article(text) : text;
    key.stripped = stripped.size() == text.size() ? key.full : fold_key(stripped);
    return key;
}

bool ignore_articles() { return g_ignore_articles.load(std::memory_order_relaxed); }

void set_ignore_articles(bool on) { g_ignore_articles.store(on, std::memory_order_relaxed); }

namespace {

// One part of a fold key against the same part of an ASCII text's key, which is
// the text's bytes, lower-cased when `lower` is set.
int compare_key_part(const std::u32string& part, std::string_view ascii, bool lower) {
    const std::size_t n = std::min(part.size(), ascii.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t other =
            static_cast<unsigned char>(lower ? base::to_lower_ascii(ascii[i]) : ascii[i]);
        if (part[i] != other) return part[i] < other ? -1 : 1;
    }
    return part.size() < ascii.size() ? -1 : (part.size() > ascii.size() ? 1 : 0);
}

// What comparing `key` with fold_key(ascii) gives, without making that key.
int compare_with_ascii(const FoldKey& key, std::string_view ascii) {
    if (const int primary = compare_key_part(key.primary, ascii, true); primary != 0) return primary;
    if (const int lowered = compare_key_part(key.lowered, ascii, true); lowered != 0) return lowered;
    return compare_key_part(key.text, ascii, false);
}

// The fold keys of the non-ASCII texts one connection's sorts compare. A sort
// compares each text with many others; without the keys every comparison
// decomposes and lower-cases both texts again. Comparing two keys gives what
// fold_compare gives. Owned by one connection and used only while it runs a
// statement, so by one thread at a time; bounded (about a megabyte) by
// emptying it when full.
class FoldKeyCache {
public:
    int compare(std::string_view a, std::string_view b) {
        // Identical texts are equal in every part of the order; a sort meets them
        // often (the albums of one artist).
        if (a == b) return 0;
        const bool ascii_a = is_ascii(a);
        const bool ascii_b = is_ascii(b);
        if (ascii_a && ascii_b) return fold_compare_ascii(a, b);
        // Emptied before any key is looked up, so the two references below stay valid.
        if (keys_.size() + 2 > kMaxKeys) keys_.clear();
        // An ASCII text's key is its own letters (lower-cased for the first two
        // parts), so it is compared in place rather than built: only the other
        // texts' keys are kept.
        if (ascii_a) return -compare_with_ascii(key(b), a);
        if (ascii_b) return compare_with_ascii(key(a), b);
        const auto order = key(a) <=> key(b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    int compare_names(std::string_view a, std::string_view b) {
        if (a == b) return 0;
        if (!ignore_articles()) return compare(a, b);
        if (const int keys = compare(strip_leading_article(a), strip_leading_article(b)); keys != 0) return keys;
        return compare(a, b);
    }

private:
    static constexpr std::size_t kMaxKeys = 4096;

    const FoldKey& key(std::string_view text) {
        if (auto found = keys_.find(text); found != keys_.end()) return found->second;
        return keys_.emplace(std::string(text), fold_key(text)).first->second;
    }

    std::unordered_map<std::string, FoldKey, base::TextHash, std::equal_to<>> keys_;
};

}  // namespace

namespace {

// Up to eight bytes of `text` from `at`, the first in the highest byte, zeros
// past its end.
std::uint64_t big_endian_word(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    if (at + 8 <= text.size()) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        return word;
    }
    for (std::size_t i = at; i < text.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (56 - 8 * (i - at));
    return word;
}

// How many of a big-endian word's bytes come before its first byte past ASCII.
unsigned ascii_run(std::uint64_t word) {
    const std::uint64_t high = word & 0x8080808080808080ull;
    return high == 0 ? 8u : static_cast<unsigned>(std::countl_zero(high)) / 8u;
}

// The word's first `bytes` bytes (ASCII) lower-cased, the others cleared. The
// eight bytes are changed at once: each below 0x80, adding to it carries into
// no other.
std::uint64_t lowered_ascii(std::uint64_t word, unsigned bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    if (bytes == 0) return 0;
    if (bytes < 8) word &= ~std::uint64_t{0} << (64 - 8 * bytes);
    const std::uint64_t from_a = word + kOnes * (0x80 - 'A');      // high bit set from 'A' on
    const std::uint64_t past_z = word + kOnes * (0x80 - 'Z' - 1);  // high bit set past 'Z'
    const std::uint64_t upper = (from_a ^ past_z) & kHigh;
    return word | (upper >> 2);
}

// The CJK unified ideographs of the Basic Multilingual Plane: none decomposes,
// is a mark or has another case, so each is its own fold key.
constexpr bool is_unified_ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Bytes written into a prefix's two words, the first in the highest byte.
struct PrefixBytes {
    std::uint64_t& prefix;
    std::uint64_t& prefix_rest;
    unsigned size = 0;
    bool full() const { return size == 16; }
    void push_back(char byte) {
        if (full()) return;
        std::uint64_t& word = size < 8 ? prefix : prefix_rest;
        word |= std::uint64_t{static_cast<unsigned char>(byte)} << (56 - 8 * (size % 8));
        ++size;
    }
};

// The prefix of a stripped part whose first `known` bytes are ASCII and whose
// next is not, carried on with the UTF-8 form of its fold key's next code
// points (whose byte order is their code point order), as long as they are
// known without decomposing the text: while its code points come from the
// table of Latin folds (its key then starts with theirs, see kTabledFoldEnd)
// or are unified ideographs. Answers how many bytes are known.
unsigned known_prefix(std::string_view part, unsigned known, std::uint64_t& prefix, std::uint64_t& prefix_rest) {
    const std::vector<TabledFold>& table = tabled_folds();
    PrefixBytes bytes{prefix, prefix_rest, known};
    std::size_t pos = known;
    while (!bytes.full()) {
        // The whole part is known: the zeros past its end sort first, as its end does.
        if (pos >= part.size()) return 16;
        if (static_cast<unsigned char>(part[pos]) < 0x80) {
            bytes.push_back(base::to_lower_ascii(part[pos++]));
            continue;
        }
        const char32_t c = text::next_code_point(part, pos);
        if (c < kTabledFoldEnd) {
            for (const char byte : table[c].primary_utf8) bytes.push_back(byte);
        } else if (is_unified_ideograph(c)) {
            base::append_utf8(bytes, c);
        } else {
            break;
        }
    }
    return bytes.size;
}

}  // namespace

NameSortKey::Parts NameSortKey::parts_of(std::string_view text) {
    Parts parts;
    parts.ascii = is_ascii(text);
    // Off, the stripped part is the whole text, so the first comparison in
    // compare_parts is plain fold order and the second only repeats it.
    const std::string_view stripped = ignore_articles() ? strip_leading_article(text) : text;
    parts.stripped_at = static_cast<std::size_t>(stripped.data() - text.data());
    const std::uint64_t head = big_endian_word(stripped, 0);
    unsigned run = ascii_run(head);
    parts.prefix = lowered_ascii(head, run);
    if (run == 8) {
        const std::uint64_t rest = big_endian_word(stripped, 8);
        const unsigned rest_run = ascii_run(rest);
        parts.prefix_rest = lowered_ascii(rest, rest_run);
        run += rest_run;
    }
    // A part that ends within its ASCII bytes is ASCII: its key is its bytes.
    if (run >= std::min<std::size_t>(16, stripped.size())) run = 16;
    else run = known_prefix(stripped, run, parts.prefix, parts.prefix_rest);
    parts.prefix_known = static_cast<std::uint8_t>(run);
    return parts;
}

NameSortKey::NameSortKey(std::string text) : text_(std::move(text)), parts_(parts_of(text_)) {}

NameSortKey::FoldKeys NameSortKey::fold_keys() const {
    if (parts_.ascii) return {};
    if (!key_) {
        // The keys name_key makes, from the stripped part as it was found when
        // the key was made rather than under the switch as it is now.
        NameKey key;
        key.full = fold_key(text_);
        key.stripped = parts_.stripped_at == 0 ? key.full : fold_key(std::string_view(text_).substr(parts_.stripped_at));
        key_ = std::make_unique<const NameKey>(std::move(key));
    }
    return {&key_->stripped, &key_->full};
}

int NameSortKey::compare_parts(std::string_view a, const Parts& a_parts, FoldKeys a_keys, std::string_view b,
                               const Parts& b_parts, FoldKeys b_keys) {
    // Every part of the order starts with the stripped parts' fold keys, whose
    // first code points the prefixes hold; where the bytes both know differ
    // they decide, and the texts (equal texts have equal prefixes) are not
    // read at all.
    if (const int prefixes = compare_prefixes(a_parts, b_parts); prefixes != 0) return prefixes;
    if (a == b) return 0;
    const std::string_view a_stripped = a.substr(a_parts.stripped_at);
    const std::string_view b_stripped = b.substr(b_parts.stripped_at);
    if (a_parts.ascii && b_parts.ascii) {
        if (const int keys = fold_compare_ascii(a_stripped, b_stripped); keys != 0) return keys;
        return fold_compare_ascii(a, b);
    }
    if (a_parts.ascii) {
        if (const int keys = -compare_with_ascii(*b_keys.stripped, a_stripped); keys != 0) return keys;
        return -compare_with_ascii(*b_keys.full, a);
    }
    if (b_parts.ascii) {
        if (const int keys = compare_with_ascii(*a_keys.stripped, b_stripped); keys != 0) return keys;
        return compare_with_ascii(*a_keys.full, b);
    }
    // As NameKey's order: the stripped keys, then the full ones.
    auto order = *a_keys.stripped <=> *b_keys.stripped;
    if (order == 0) order = *a_keys.full <=> *b_keys.full;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compare_name_sort_keys(const NameSortKey& a, const NameSortKey& b) {
    if (const int prefixes = NameSortKey::compare_prefixes(a.parts_, b.parts_); prefixes != 0) return prefixes;
    if (a.text_ == b.text_) return 0;
    return NameSortKey::compare_parts(a.text_, a.parts_, a.fold_keys(), b.text_, b.parts_, b.fold_keys());
}

void NameSortKeys::reserve(std::size_t keys, std::size_t bytes) {
    entries_.reserve(keys);
    text_.reserve(bytes);
}

std::uint32_t NameSortKeys::add(std::string_view text) {
    Entry e;
    e.at = text_.size();
    e.size = text.size();
    text_.append(text);
    e.parts = NameSortKey::parts_of(text);
    entries_.push_back(e);
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

void NameSortKeys::make_fold_keys(Entry& e) const {
    if (e.parts.ascii || e.full_key != kNoKey) return;
    const std::string_view whole = text(e);
    // The keys name_key makes, without its copy of the full key as the
    // stripped one when nothing is stripped.
    e.full_key = static_cast<std::uint32_t>(fold_keys_.size());
    fold_keys_.push_back(fold_key(whole));
    e.stripped_key = e.full_key;
    if (e.parts.stripped_at != 0) {
        e.stripped_key = static_cast<std::uint32_t>(fold_keys_.size());
        fold_keys_.push_back(fold_key(whole.substr(e.parts.stripped_at)));
    }
}

int NameSortKeys::compare(std::uint32_t a, std::uint32_t b) const {
    Entry& x = entries_[a];
    Entry& y = entries_[b];
    if (const int prefixes = NameSortKey::compare_prefixes(x.parts, y.parts); prefixes != 0) return prefixes;
    const std::string_view x_text = text(x);
    const std::string_view y_text = text(y);
    if (x_text == y_text) return 0;
    make_fold_keys(x);
    make_fold_keys(y);
    return NameSortKey::compare_parts(x_text, x.parts, fold_keys(x), y_text, y.parts, fold_keys(y));
}

namespace {

int cached_fold_collate(void* cache, int la, const void* a, int lb, const void* b) {
    return static_cast<FoldKeyCache*>(cache)->compare(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(la)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lb)));
}

int cached_name_collate(void* cache, int la, const void* a, int lb, const void* b) {
    return static_cast<FoldKeyCache*>(cache)->compare_names(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(la)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lb)));
}

void destroy_fold_key_cache(void* cache) { delete static_cast<FoldKeyCache*>(cache); }

// Registers one collation with its own cache, which SQLite deletes with the
// connection. A failed registration leaves the cache to us.
int register_cached(sqlite3* db, const char* name, int (*compare)(void*, int, const void*, int, const void*)) {
    auto cache = std::make_unique<FoldKeyCache>();
    const int rc = sqlite3_create_collation_v2(db, name, SQLITE_UTF8, cache.get(), compare, &destroy_fold_key_cache);
    if (rc == SQLITE_OK) cache.release();
    return rc;
}

}  // namespace

tl::expected<void, DatabaseError> register_on(sqlite3* db) {
    if (const int rc = register_cached(db, "FOLD", &cached_fold_collate); rc != SQLITE_OK)
        return tl::unexpected(DatabaseError{"could not register the FOLD collation", rc});
    if (const int rc = register_cached(db, "NAME", &cached_name_collate); rc != SQLITE_OK)
        return tl::unexpected(DatabaseError{"could not register the NAME collation", rc});
    return {};
}

}  // namespace larkspin::collation
