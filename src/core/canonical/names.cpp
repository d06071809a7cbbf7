#include "core/canonical/names.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace larkspin::canonical {

namespace {

// Reads one code point at `pos`; an invalid byte reads as U+FFFD.
char32_t next(std::string_view text, std::size_t& pos) {
    UChar32 c = 0;
    auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(pos);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
    pos = static_cast<std::size_t>(i);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
    std::uint8_t buf[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(buf, n, 4, static_cast<UChar32>(c), error);
    if (!error) out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The full lower-case mapping of one code point, without context.
void append_lower(std::string& out, char32_t c) {
    UChar in[2];
    std::int32_t in_len = 0;
    UBool error = false;
    U16_APPEND(in, in_len, 2, static_cast<UChar32>(c), error);
    if (error) {
        append_utf8(out, c);
        return;
    }
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t n = u_strToLower(lowered, 8, in, in_len, "", &status);
    if (U_FAILURE(status) || n > 8) {
        append_utf8(out, c);
        return;
    }
    for (std::int32_t i = 0; i < n;) {
        UChar32 cp = 0;
        U16_NEXT(lowered, i, n, cp);
        append_utf8(out, static_cast<char32_t>(cp));
    }
}

// Cuts `text` at every occurrence of `sep`.
std::vector<std::string_view> cut(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(sep, from)) != std::string_view::npos; from = at + sep.size())
        pieces.push_back(text.substr(from, at - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t at = begin;
        if (!is_white_space(next(text, at))) break;
        begin = at;
    }
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(next(text, pos))) end = pos;
    }
    return text.substr(begin, end - begin);
}

std::string canonicalize(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = next(text, pos);
        if (is_white_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        append_lower(out, c);
    }
    return out;
}

std::vector<std::string> split_values(std::string_view text) {
    std::vector<std::string> values;
    for (auto piece : cut(text, "; ")) {
        auto t = trim(piece);
        if (!t.empty()) values.emplace_back(t);
    }
    return values;
}

std::vector<std::string> unique_credit_names(std::string_view text) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (auto& value : split_values(text))
        if (seen.insert(canonicalize(value)).second) names.push_back(std::move(value));
    return names;
}

namespace {

// Collects the pieces of tag texts for split_tag_values; `seen` spans one call.
class TagValueSplitter {
public:
    void add(std::string_view text) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\0' || text[i] == ';' || text[i] == '\\') {
                take(text.substr(from, i - from));
                from = i + 1;
            }
        }
        take(text.substr(from));
    }
    std::vector<std::string> done() && { return std::move(names_); }

private:
    void take(std::string_view piece) {
        auto t = trim(piece);
        auto key = canonicalize(t);
        if (!key.empty() && seen_.insert(std::move(key)).second) names_.emplace_back(t);
    }
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> unique_names(std::string_view text) { return split_tag_values(text); }

std::vector<std::string> split_tag_values(std::string_view text) {
    TagValueSplitter splitter;
    splitter.add(text);
    return std::move(splitter).done();
}

std::vector<std::string> split_tag_values(const std::optional<std::string_view>& text) {
    return text ? split_tag_values(*text) : std::vector<std::string>{};
}

std::vector<std::string> split_tag_values(const std::vector<std::string>& texts) {
    TagValueSplitter splitter;
    for (const auto& text : texts) splitter.add(text);
    return std::move(splitter).done();
}

std::vector<std::string> split_tag_values(const std::vector<std::string_view>& texts) {
    TagValueSplitter splitter;
    for (auto text : texts) splitter.add(text);
    return std::move(splitter).done();
}

std::vector<ArtistCreditPart> artist_credit_parts(std::string_view credit, const std::vector<std::string>& ids) {
    auto pieces = split_values(credit);
    bool paired = !ids.empty() && ids.size() == pieces.size();
    std::vector<ArtistCreditPart> parts;
    std::set<std::pair<std::string, std::optional<std::string>>> seen;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::optional<std::string> id = paired ? std::optional(ids[i]) : std::nullopt;
        if (!seen.insert({canonicalize(pieces[i]), id}).second) continue;
        parts.push_back({pieces[i], id});
    }
    return parts;
}

std::vector<std::string> artist_credit_names(std::string_view credit, const std::vector<std::string>& ids) {
    std::vector<std::string> names;
    for (auto& part : artist_credit_parts(credit, ids)) names.push_back(std::move(part.name));
    return names;
}

std::optional<std::vector<std::string>> carry_artist_ids(std::string_view old_credit,
                                                         const std::vector<std::string>& ids,
                                                         std::string_view new_credit) {
    if (ids.empty()) return std::nullopt;
    auto parts = artist_credit_parts(old_credit, ids);
    bool have_ids = std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.mbid.has_value(); });
    if (!have_ids) {
        auto names = unique_credit_names(old_credit);
        if (names.size() == ids.size()) {
            parts.clear();
            for (std::size_t i = 0; i < names.size(); ++i) parts.push_back({names[i], ids[i]});
        } else if (split_values(new_credit).size() == ids.size() || unique_credit_names(new_credit).size() == ids.size()) {
            return std::vector<std::string>{};
        } else {
            return std::nullopt;
        }
    }

    struct Target {
        std::string text;
        std::string key;
        std::optional<std::size_t> part;
    };
    std::vector<Target> targets;
    for (auto& t : split_values(new_credit)) targets.push_back({t, canonicalize(t), std::nullopt});
    std::vector<std::string> keys;
    for (const auto& p : parts) keys.push_back(canonicalize(p.name));
    std::vector<bool> taken(parts.size(), false);

    for (auto& t : targets) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (keys[i] == t.key) candidates.push_back(i);
        if (candidates.empty()) return std::vector<std::string>{};
        if (candidates.size() == 1) {
            t.part = candidates[0];
            continue;
        }
        auto exact_parts = std::count_if(candidates.begin(), candidates.end(), [&](std::size_t i) { return parts[i].name == t.text; });
        auto exact_targets = std::count_if(targets.begin(), targets.end(), [&](const Target& o) { return o.text == t.text; });
        if (exact_parts != exact_targets) continue;
        for (std::size_t i : candidates) {
            if (!taken[i] && parts[i].name == t.text) {
                t.part = i;
                taken[i] = true;
                break;
            }
        }
    }
    for (std::size_t ti = 0; ti < targets.size(); ++ti) {
        if (targets[ti].part) continue;
        std::vector<std::size_t> group;
        for (std::size_t j = ti; j < targets.size(); ++j)
            if (!targets[j].part && targets[j].key == targets[ti].key) group.push_back(j);
        std::vector<std::size_t> free;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (!taken[i] && keys[i] == targets[ti].key) free.push_back(i);
        if (group.size() != free.size()) return std::vector<std::string>{};
        for (std::size_t k = 0; k < group.size(); ++k) {
            targets[group[k]].part = free[k];
            taken[free[k]] = true;
        }
    }
    std::vector<std::string> result;
    std::set<std::pair<std::string, std::string>> met;
    for (const auto& t : targets) {
        const auto& id = *parts[*t.part].mbid;
        if (met.insert({t.key, id}).second) result.push_back(id);
    }
    if (result == ids) return std::nullopt;
    return result;
}

}  // namespace larkspin::canonical
