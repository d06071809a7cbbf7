#include "core/lyrics_search/text_matching.hpp"

#include <algorithm>
#include <array>

#include "core/base/utf8.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::lyrics_search {
namespace {

constexpr std::size_t kLinesRated = 40;

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The code point of the well-formed sequence of `length` bytes at `p`.
char32_t decode_sequence(const unsigned char* p, std::size_t length) noexcept {
    switch (length) {
        case 1: return p[0];
        case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                   (p[3] & 0x3F);
    }
}

// The lines at line feeds, a carriage return before one dropped, no final empty line.
std::vector<std::string_view> lyric_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The digits at `at`, how many.
std::size_t digits_at(std::string_view text, std::size_t at) noexcept {
    std::size_t n = 0;
    while (at + n < text.size() && is_ascii_digit(text[at + n])) ++n;
    return n;
}

// "digits:digits" then, when `rating`, optionally "." or ":" and any digits;
// else optionally "." and at least one digit. The whole of `inner` must match.
bool is_word_stamp(std::string_view inner, bool rating) noexcept {
    std::size_t at = digits_at(inner, 0);
    if (at == 0 || at >= inner.size() || inner[at] != ':') return false;
    const std::size_t seconds = digits_at(inner, at + 1);
    if (seconds == 0) return false;
    at += 1 + seconds;
    if (at == inner.size()) return true;
    if (rating) {
        if (inner[at] != '.' && inner[at] != ':') return false;
        return at + 1 + digits_at(inner, at + 1) == inner.size();
    }
    if (inner[at] != '.') return false;
    const std::size_t fraction = digits_at(inner, at + 1);
    return fraction > 0 && at + 1 + fraction == inner.size();
}

// Whether `text` holds a word stamp of the rating form anywhere.
bool has_word_stamp(std::string_view text) noexcept {
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) return false;
        if (is_word_stamp(text.substr(open + 1, close - open - 1), true)) return true;
    }
    return false;
}

struct Entity {
    std::string_view written;
    char decoded;
};
constexpr std::array<Entity, 6> kDecodedEntities{{{"&amp;", '&'},
                                                  {"&lt;", '<'},
                                                  {"&gt;", '>'},
                                                  {"&quot;", '"'},
                                                  {"&#x27;", '\''},
                                                  {"&#39;", '\''}}};

}  // namespace

std::string normalize(std::string_view text) {
    const std::string lower = unicode::to_lower(text);
    std::string out;
    out.reserve(lower.size());
    const auto* p = reinterpret_cast<const unsigned char*>(lower.data());
    const auto* end = p + lower.size();
    while (p < end) {
        std::size_t n = base::utf8_sequence_length(p, end);
        if (n == 0) {
            out.push_back(' ');
            ++p;
            continue;
        }
        if (unicode::is_alphanumeric(decode_sequence(p, n)))
            out.append(reinterpret_cast<const char*>(p), n);
        else
            out.push_back(' ');
        p += n;
    }
    return out;
}

std::vector<std::string> distinct_words(std::string_view normalized) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < normalized.size()) {
        while (at < normalized.size() && normalized[at] == ' ') ++at;
        const std::size_t end = std::min(normalized.find(' ', at), normalized.size());
        if (end > at) {
            std::string word(normalized.substr(at, end - at));
            if (std::ranges::find(words, word) == words.end()) words.push_back(std::move(word));
        }
        at = end;
    }
    return words;
}

double similarity(std::string_view a, std::string_view b) {
    const auto words_a = distinct_words(normalize(a));
    const auto words_b = distinct_words(normalize(b));
    if (words_a.empty()) return words_b.empty() ? 100.0 : 0.0;
    if (words_b.empty()) return 0.0;
    const auto shared = static_cast<std::size_t>(std::ranges::count_if(
        words_a, [&](const std::string& w) { return std::ranges::find(words_b, w) != words_b.end(); }));
    if (shared == std::min(words_a.size(), words_b.size())) return 100.0;
    if (shared == 0) return 0.0;
    const double p = static_cast<double>(shared) / static_cast<double>(words_a.size());
    const double r = static_cast<double>(shared) / static_cast<double>(words_b.size());
    return 200.0 * p * r / (p + r);
}

std::optional<std::string_view> strip_line_tag(std::string_view line) {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos || close < 1) return std::nullopt;
    const std::string_view inside = line.substr(1, close - 1);
    const std::size_t colon = inside.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_digit(inside[colon - 1])) return std::nullopt;
    return line.substr(close + 1);
}

TimingLevel timing_level(std::string_view text) {
    auto level = TimingLevel::Plain;
    const auto lines = lyric_lines(text);
    for (std::size_t i = 0; i < lines.size() && i < kLinesRated; ++i) {
        const std::string_view line = text::trim_start_white_space(lines[i]);
        const auto rest = strip_line_tag(line);
        if (!rest) continue;
        level = TimingLevel::LineSynced;
        if (has_word_stamp(*rest)) return TimingLevel::WordSynced;
    }
    return level;
}

std::string strip_word_stamps(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = line.find('<', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = line.find('>', open + 1);
        if (close == std::string_view::npos) break;
        out.append(line.substr(at, open - at));
        if (is_word_stamp(line.substr(open + 1, close - open - 1), false)) {
            at = close + 1;
        } else {
            out.push_back('<');
            at = open + 1;
        }
    }
    out.append(line.substr(at));
    return out;
}

std::string synced_to_plain(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool first = true;
    for (std::string_view line : lyric_lines(text)) {
        line = text::trim_start_white_space(line);
        while (auto rest = strip_line_tag(line)) line = text::trim_start_white_space(*rest);
        if (!first) out.push_back('\n');
        first = false;
        out.append(text::trim_white_space(strip_word_stamps(line)));
    }
    return out;
}

std::string html_to_text(std::string_view fragment) {
    std::string out;
    out.reserve(fragment.size());
    std::size_t at = 0;
    while (at < fragment.size()) {
        const std::string_view rest = fragment.substr(at);
        if (rest.starts_with("<br/>") || rest.starts_with("<br>")) {
            out.push_back('\n');
            at += rest.starts_with("<br/>") ? 5 : 4;
            continue;
        }
        if (rest.front() == '<') {
            const std::size_t close = rest.find('>');
            if (close != std::string_view::npos) {
                at += close + 1;
                continue;
            }
        }
        if (rest.front() == '&') {
            const auto entity = std::ranges::find_if(
                kDecodedEntities, [&](const Entity& e) { return rest.starts_with(e.written); });
            if (entity != kDecodedEntities.end()) {
                out.push_back(entity->decoded);
                at += entity->written.size();
                continue;
            }
        }
        out.push_back(rest.front());
        ++at;
    }
    return out;
}

}  // namespace larkspin::lyrics_search
