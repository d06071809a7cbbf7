/*
 * Turns marked-up text into plain text and escapes plain text for markup. The plain_text functions
 * first strip tags and then decode entities, and the limited one also collapses white space and
 * caps the length. That order matters: "&lt;b&gt;" survives stripping and ends as the literal text
 * "<b>", where decoding first would have it removed as a tag.
 */
#include "core/text/markup.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"
#include "core/base/utf8.hpp"
#include "core/base/strings.hpp"

namespace larkspin::markup {
namespace {

// Limits only the memory reserved up front; longer output still grows past it.
constexpr std::size_t kMarkupMaxReserve = 65536;
// Counted in bytes from the "&", so a ";" further away is not searched for and long text without
// one stays cheap to scan.
constexpr std::size_t kMarkupEntityWindow = 12;

constexpr std::array<std::string_view, 32> kMarkupBlockNames = {
    "address", "article", "aside", "blockquote", "br", "dd", "div", "dl", "dt", "figcaption", "figure",
    "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre",
    "section", "table", "td", "th", "tr", "ul"};

struct NamedEntity {
    std::string_view name;
    char32_t code_point;
};

// Names are compared with their case: "eacute" gives é and "Eacute" gives É.
constexpr std::array<NamedEntity, 44> kMarkupNamedEntities = {{
    {"lt", U'<'},       {"amp", U'&'},      {"gt", U'>'},       {"reg", 0xAE},      {"quot", U'"'},
    {"apos", U'\''},    {"nbsp", U' '},     {"copy", 0xA9},     {"euro", 0x20AC},   {"auml", 0xE4},
    {"euml", 0xEB},     {"iuml", 0xEF},     {"ouml", 0xF6},     {"uuml", 0xFC},     {"mdash", 0x2014},
    {"ndash", 0x2013},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"laquo", 0xAB},    {"raquo", 0xBB},    {"trade", 0x2122},  {"acirc", 0xE2},    {"ecirc", 0xEA},
    {"icirc", 0xEE},    {"ocirc", 0xF4},    {"ucirc", 0xFB},    {"szlig", 0xDF},    {"hellip", 0x2026},
    {"agrave", 0xE0},   {"aacute", 0xE1},   {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},
    {"iacute", 0xED},   {"ntilde", 0xF1},   {"oacute", 0xF3},   {"ugrave", 0xF9},   {"uacute", 0xFA},
    {"Agrave", 0xC0},   {"Eacute", 0xC9},   {"Egrave", 0xC8},   {"Ccedil", 0xC7},
}};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


// The end of a tag name that starts at `from`: the first white space, "/" or the
// tag's closing ">" at `gt`.
std::size_t tag_name_end(std::string_view text, std::size_t from, std::size_t gt) {
    std::size_t at = from;
    while (at < gt && text[at] != '/' && text::white_space_length_at(text, at) == 0) ++at;
    return at;
}

bool is_block_name(std::string_view name) {
    // A shortcut only: the longest listed names have 10 letters, so none is lost.
    if (name.size() > 15) return false;
    return std::any_of(kMarkupBlockNames.begin(), kMarkupBlockNames.end(),
                       [&](std::string_view block) { return base::equals_ignore_ascii_case(name, block); });
}

// Where "</" + `name` (ASCII case-insensitive) next occurs at or after `from`.
std::size_t find_closing_tag(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 1)) {
        const std::string_view rest = text.substr(at + 2);
        // Only the start of the name is compared, so "</script >" is found as well.
        if (rest.size() >= name.size() && base::equals_ignore_ascii_case(rest.substr(0, name.size()), name))
            return at;
    }
    return std::string_view::npos;
}

// The number after "#" or "#x": an optional "+" then digits of `base`, as an
// unsigned 32-bit value.
std::optional<std::uint32_t> parse_reference_number(std::string_view digits, int base) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// `body` must not be empty, as its first character is read at once; decode_entities checks that
// before calling.
std::optional<char32_t> decode_reference(std::string_view body) {
    if (body.front() == '#') {
        std::string_view digits = body.substr(1);
        int base = 10;
        if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
            digits.remove_prefix(1);
            base = 16;
        }
        // from_chars accepts no sign of its own, so a "-" (or a second "+") fails here.
        const auto value = parse_reference_number(digits, base);
        // Zero, surrogates and values above U+10FFFF are no usable characters, so "&#0;" stays in
        // the text as written.
        if (!value || *value == 0 || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return std::nullopt;
        return static_cast<char32_t>(*value);
    }
    for (const auto& entity : kMarkupNamedEntities)
        if (entity.name == body) return entity.code_point;
    return std::nullopt;
}

}  // namespace

std::string strip_tags(std::string_view text, TagMode mode) {
    std::string out;
    out.reserve(std::min(text.size(), kMarkupMaxReserve));
    // Once a search finds no ">", none can follow later either. Remembering that spares every
    // further "<" another scan to the end of the text.
    bool no_closing_bracket_left = false;
    std::size_t at = 0;
    while (true) {
        const std::size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, lt - at));
        if (text.substr(lt).starts_with("<!--")) {
            // Searched from the "<" itself, so "<!-->" is a whole comment.
            const std::size_t end = text.find("-->", lt);
            // An unclosed comment drops everything after it.
            if (end == std::string_view::npos) break;
            at = end + 3;
            continue;
        }
        if (no_closing_bracket_left) {
            out.push_back('<');
            at = lt + 1;
            continue;
        }
        if (mode == TagMode::Plain) {
            // In Plain mode a "<" opens a tag only before a letter, "!", "/" or "?", so "a < b >
            // c" is kept. The other mode removes "< b >".
            const bool opens = lt + 1 < text.size() && (is_ascii_letter(text[lt + 1]) || text[lt + 1] == '!' ||
                                                        text[lt + 1] == '/' || text[lt + 1] == '?');
            if (!opens) {
                out.push_back('<');
                at = lt + 1;
                continue;
            }
        }
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            out.push_back('<');
            no_closing_bracket_left = true;
            at = lt + 1;
            continue;
        }
        const bool closing = gt > lt + 1 && text[lt + 1] == '/';
        const std::size_t name_start = closing ? lt + 2 : lt + 1;
        const std::string_view name = text.substr(name_start, tag_name_end(text, name_start, gt) - name_start);
        // The test on `gt` keeps "<>" from being read as a tag with content. A self-closed
        // "<script/>" has no body, so it must not start the search for a closing tag.
        const bool self_closing = gt > lt + 1 && text[gt - 1] == '/';
        at = gt + 1;
        if (!closing && !self_closing &&
            (base::equals_ignore_ascii_case(name, "style") || base::equals_ignore_ascii_case(name, "script"))) {
            // The body of a style or script element is dropped, and without a closing tag so is
            // the rest of the text.
            const std::size_t close = find_closing_tag(text, at, name);
            if (close == std::string_view::npos) break;
            // Resumes at the closing tag itself, which the next round strips like any other.
            at = close;
            continue;
        }
        // Opening and closing block tags each give a break, so "<p>a</p><p>b</p>" becomes
        // "\na\n\nb\n". Other tags vanish without a gap.
        if (is_block_name(name)) out.push_back('\n');
    }
    return out;
}

// Decoded output is never scanned again, so "&amp;lt;" gives "&lt;" and not "<".
std::string decode_entities(std::string text) {
    if (text.find('&') == std::string::npos) return text;
    const std::string_view in(text);
    std::string out;
    out.reserve(in.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t amp = in.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(in.substr(at));
            break;
        }
        out.append(in.substr(at, amp - at));
        const std::size_t window_end = text::char_boundary_at_or_before(in, amp + kMarkupEntityWindow);
        const std::size_t semi = in.substr(0, window_end).find(';', amp + 1);
        std::optional<char32_t> decoded;
        if (semi != std::string_view::npos && semi > amp + 1) decoded = decode_reference(in.substr(amp + 1, semi - amp - 1));
        if (decoded) {
            base::append_utf8(out, *decoded);
            at = semi + 1;
        } else {
            out.push_back('&');
            // Only the "&" is passed over, so a reference right behind it still gets its turn:
            // "&x&lt;" becomes "&x<".
            at = amp + 1;
        }
    }
    return out;
}

// Working character by character keeps the "&" of an inserted entity from being escaped again.
std::string escape_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string collapse_whitespace(std::string_view text, std::size_t max_chars) {
    std::string out;
    // A code point takes at most four bytes. Comparing with size / 4 first keeps the product from
    // overflowing when max_chars is huge.
    out.reserve(max_chars > text.size() / 4 ? text.size() : max_chars * 4);
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < text.size() && written < max_chars) {
        const std::size_t start = at;
        const char32_t c = text::next_code_point(text, at);
        if (text::is_white_space(c)) {
            // Leading white space is never written and a run gives one space. That space counts
            // toward the limit even if it is trimmed at the end: "ab cd" with a limit of 3 gives
            // "ab".
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
                ++written;
            }
            continue;
        }
        // Control characters vanish without leaving a space or using up the limit. White space is
        // tested first, so a line feed becomes a space instead of disappearing.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        // Length alone cannot tell a real U+FFFD from a broken sequence, since a cut-off F0 9F 98
        // is also three bytes; the bytes themselves are compared.
        if (c == 0xFFFD && !(at - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
            base::append_utf8(out, c);  // an invalid sequence becomes the replacement character
        } else {
            out.append(text.substr(start, at - start));
        }
        ++written;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string plain_text(std::string_view text) { return decode_entities(strip_tags(text, TagMode::Plain)); }

std::string plain_text_keep_breaks(std::string_view text) {
    return decode_entities(strip_tags(text, TagMode::EveryTag));
}

std::string plain_text_limited(std::string_view text, std::size_t max_chars) {
    constexpr std::size_t kLimitCeiling = std::size_t{1} << 61;
    // Cutting the input first bounds the work: a limit of 100 looks at no more than 800 bytes, so
    // a start full of tags can give fewer characters than asked for. The ceiling of 2^61 keeps 8 *
    // max_chars from overflowing 64 bits.
    if (max_chars < kLimitCeiling && text.size() > 8 * max_chars)
        text = text.substr(0, text::char_boundary_at_or_before(text, 8 * max_chars));
    return collapse_whitespace(plain_text(text), max_chars);
}

}  // namespace larkspin::markup
