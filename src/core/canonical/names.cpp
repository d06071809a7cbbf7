/*
 * Turns names into comparison keys and uses them to split, de-duplicate and re-match artist lists.
 * canonicalize makes the keys, while the names handed back keep their spelling apart from trimmed
 * ends. Credits are cut at "; " by split_values, raw tag text at single characters by
 * TagValueSplitter. carry_artist_ids builds on these: it pairs the old names with their ids, finds
 * a pair for each new name by key, and reads the ids off in the new order.
 */
#include "core/canonical/names.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::canonical {

namespace {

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

bool is_white_space(char32_t c) { return text::is_white_space(c); }

std::string_view trim(std::string_view text) { return text::trim_white_space(text); }

std::string canonicalize(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = text::next_code_point(text, pos);
        if (is_white_space(c)) {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing white space vanish and a run becomes one space: "  A  B " gives
            // "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        unicode::append_lower(out, c);
    }
    return out;
}

std::vector<std::string> split_values(std::string_view text) {
    std::vector<std::string> values;
    // The separator needs its space: "A;B" stays one name here, though split_tag_values makes two
    // of it.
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
            // All three separators are ASCII, so this byte-wise scan cannot cut inside a
            // multi-byte UTF-8 character.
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
        // The id is part of the comparison, so "A; a" with ids x, x becomes one part, but with x,
        // y stays two: artists who share a name are kept apart.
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
        // The ids may have been written for the list without repeats: "A; B; a" has three pieces
        // but two distinct names, so two ids go to A and B in order.
        if (names.size() == ids.size()) {
            parts.clear();
            for (std::size_t i = 0; i < names.size(); ++i) parts.push_back({names[i], ids[i]});
        } else if (split_values(new_credit).size() == ids.size() || unique_credit_names(new_credit).size() == ids.size()) {
            // Left in place, these ids would be paired with the new names merely because the
            // counts agree, so they are cleared.
            return std::vector<std::string>{};
        } else {
            return std::nullopt;
        }
    }

    // `part` indexes `parts`, `keys` and `taken` alike and stays empty until one of the two passes
    // below settles it.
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
        // A sole candidate is not marked as taken, so a name repeated in the new credit can use
        // the same part again.
        if (candidates.size() == 1) {
            t.part = candidates[0];
            continue;
        }
        auto exact_parts = std::count_if(candidates.begin(), candidates.end(), [&](std::size_t i) { return parts[i].name == t.text; });
        auto exact_targets = std::count_if(targets.begin(), targets.end(), [&](const Target& o) { return o.text == t.text; });
        // Spelling decides only when as many old parts as new names share it: going from "Nirvana;
        // NIRVANA" to "NIRVANA; Nirvana" turns ids 1, 2 into 2, 1. Other names wait for the second
        // pass.
        if (exact_parts != exact_targets) continue;
        for (std::size_t i : candidates) {
            if (!taken[i] && parts[i].name == t.text) {
                t.part = i;
                taken[i] = true;
                break;
            }
        }
    }
    // Must follow the whole first pass: with the same old credit, "nirvana; NIRVANA" first gives
    // id 2 to the exact "NIRVANA", which leaves id 1 for "nirvana".
    for (std::size_t ti = 0; ti < targets.size(); ++ti) {
        if (targets[ti].part) continue;
        std::vector<std::size_t> group;
        for (std::size_t j = ti; j < targets.size(); ++j)
            if (!targets[j].part && targets[j].key == targets[ti].key) group.push_back(j);
        std::vector<std::size_t> free;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (!taken[i] && keys[i] == targets[ti].key) free.push_back(i);
        // Leftovers are paired in order only when the counts agree; a lone "nirvana" against two
        // free parts could mean either id, so the whole list is given up.
        if (group.size() != free.size()) return std::vector<std::string>{};
        for (std::size_t k = 0; k < group.size(); ++k) {
            targets[group[k]].part = free[k];
            taken[free[k]] = true;
        }
    }
    std::vector<std::string> result;
    std::set<std::pair<std::string, std::string>> met;
    for (const auto& t : targets) {
        // Both dereferences hold: the passes above give each target a part or return, and parts
        // reach this point either all paired by artist_credit_parts or filled from `ids`.
        const auto& id = *parts[*t.part].mbid;
        if (met.insert({t.key, id}).second) result.push_back(id);
    }
    if (result == ids) return std::nullopt;
    return result;
}

}  // namespace larkspin::canonical
