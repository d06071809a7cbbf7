#include "core/playlist_import/name_match.hpp"

#include <algorithm>
#include <array>

#include "core/base/utf8.hpp"
#include "core/text/fold.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::playlist_import {
namespace {

constexpr std::array<std::string_view, 10> kArtistSeparators = {
    ";", ", ", " & ", " feat. ", " feat ", " ft. ", " featuring ", " x ", " / ", " with ",
};

std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = text::next_code_point(text, at);
        base::append_utf8(out, unicode::simple_lower(c));
    }
    return out;
}

std::vector<std::string> split_all(const std::vector<std::string>& pieces, std::string_view separator) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        std::size_t start = 0;
        for (;;) {
            const auto cut = piece.find(separator, start);
            out.push_back(piece.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
            if (cut == std::string::npos) break;
            start = cut + separator.size();
        }
    }
    return out;
}

}  // namespace

std::string normalize_name(std::string_view name) {
    std::string out;
    bool pending_space = false;
    const auto word_char = [&](char32_t c) {
        if (pending_space && !out.empty()) out += ' ';
        pending_space = false;
        base::append_utf8(out, c);
    };
    std::size_t at = 0;
    while (at < name.size()) {
        char32_t c = text::next_code_point(name, at);
        if (c == '&') {
            pending_space = true;
            for (const char letter : std::string_view("and")) word_char(static_cast<char32_t>(letter));
            pending_space = true;
            continue;
        }
        c = unicode::simple_lower(c);
        if (text::is_dropped_mark(c)) continue;
        c = text::base_letter_table(text::base_letter(c));
        if (unicode::is_alphanumeric(c)) {
            word_char(c);
        } else {
            pending_space = true;
        }
    }
    return out;
}

bool differs_by_featuring(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) return false;
    const std::string_view shorter = a.size() < b.size() ? a : b;
    const std::string_view longer = a.size() < b.size() ? b : a;
    if (!longer.starts_with(shorter) || longer[shorter.size()] != ' ') return false;
    std::string_view rest = longer.substr(shorter.size() + 1);
    rest = rest.substr(0, rest.find(' '));
    return rest == "ft" || rest == "and" || rest == "with" || rest == "feat" || rest == "featuring";
}

std::vector<std::string> artist_variants(std::string_view credit) {
    std::vector<std::string> variants;
    const auto add = [&](std::string variant) {
        if (variant.empty() || std::find(variants.begin(), variants.end(), variant) != variants.end()) return;
        variants.push_back(std::move(variant));
    };
    add(normalize_name(credit));
    std::vector<std::string> pieces{lower_case(credit)};
    for (const auto separator : kArtistSeparators) pieces = split_all(pieces, separator);
    for (const auto& piece : pieces) add(normalize_name(piece));
    return variants;
}

}  // namespace larkspin::playlist_import
