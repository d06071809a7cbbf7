/*
 * Turns a key text into a mode and pitch class, and compares keys by their wheel numbers.
 * parse_key trims and lowercases the text, then sends digits followed by one character to
 * parse_wheel and everything else to parse_letters, so both helpers expect lowercase input.
 * parse_wheel and camelot_number are inverse mappings and must change together.
 */
#include "core/automix/harmonic.hpp"

#include <algorithm>
#include <string>

#include "core/canonical/names.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::harmonic {

namespace {

// Start of the last UTF-8 character of a non-empty text.
std::size_t last_char_start(std::string_view s) {
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Relies on trim returning a view into s: the pointer distance is the number of bytes cut at the
// front.
std::string_view trim_start(std::string_view s) {
    std::string_view t = canonical::trim(s);
    return t.empty() ? t : s.substr(static_cast<std::size_t>(t.data() - s.data()));
}

std::optional<MusicalKey> parse_wheel(std::string_view digits, std::string_view mark) {
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    if (digits.size() > 3) return std::nullopt;  // above 255
    // At most three digits are left here, so stoi cannot overflow.
    int n = std::stoi(std::string(digits));
    if (n < 1 || n > 12) return std::nullopt;
    bool minor;
    if (mark == "a" || mark == "b") {
        minor = mark == "a";
    } else if (mark == "m" || mark == "d") {
        // Shifts Open Key numbers to Camelot ones, wrapping at 12: 1d becomes 8 (C major), 12m
        // becomes 7 (D minor).
        n = n < 6 ? n + 7 : n - 5;
        minor = mark == "m";
    } else {
        return std::nullopt;
    }
    // One wheel step is a fifth, 7 semitones: 8 gives 60 % 12 = 0, C. The relative minor lies 9
    // semitones up, so 8A is 9, A.
    int major_pc = (7 * n + 4) % 12;
    int pc = minor ? (major_pc + 9) % 12 : major_pc;
    return MusicalKey{minor, static_cast<std::uint8_t>(pc)};
}

std::optional<MusicalKey> parse_letters(std::string_view text) {
    static constexpr int kNatural[] = {9, 11, 0, 2, 4, 5, 7};  // a … g
    char first = text[0];
    if (first < 'a' || first > 'g') return std::nullopt;
    int value = kNatural[first - 'a'];
    // Spaces between letter and accidental are allowed. A "b" here is a flat, so "bb" reads as B
    // flat.
    std::string_view rest = trim_start(text.substr(1));
    if (rest.starts_with("\u266F")) {
        value += 1, rest.remove_prefix(3);
    } else if (rest.starts_with("#")) {
        value += 1, rest.remove_prefix(1);
    } else if (rest.starts_with("\u266D")) {
        value -= 1, rest.remove_prefix(3);
    } else if (rest.starts_with("b")) {
        value -= 1, rest.remove_prefix(1);
    }
    std::string mode(canonical::trim(rest));
    // Dropping separators lets "a-moll" match as "moll".
    std::erase_if(mode, [](char c) { return c == '-' || c == '.' || c == '_'; });
    bool minor;
    if (mode.empty() || mode == "maj" || mode == "dur" || mode == "major") {
        minor = false;
    } else if (mode == "m" || mode == "min" || mode == "moll" || mode == "minor") {
        minor = true;
    } else {
        return std::nullopt;
    }
    // Accidentals can leave the octave: C flat is -1 and wraps to 11, B sharp is 12 and wraps to
    // 0.
    return MusicalKey{minor, static_cast<std::uint8_t>(((value % 12) + 12) % 12)};
}

}  // namespace

std::optional<MusicalKey> parse_key(std::string_view text) {
    std::string_view trimmed = canonical::trim(text);
    if (trimmed.empty()) return std::nullopt;
    std::string lowered = unicode::to_lower(trimmed);
    std::string_view s = lowered;
    std::size_t last = last_char_start(s);
    std::string_view p = canonical::trim(s.substr(0, last));
    bool digits = !p.empty() && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return parse_wheel(p, s.substr(last));
    return parse_letters(s);
}

int camelot_number(MusicalKey key) {
    // Adding 3 semitones moves a minor key to its relative major, which shares its number.
    int pc = key.minor ? key.pitch_class + 3 : key.pitch_class;
    int n = ((pc % 12) * 7 + 8) % 12;
    return n == 0 ? 12 : n;
}

bool keys_compatible(MusicalKey a, MusicalKey b) {
    int na = camelot_number(a);
    int nb = camelot_number(b);
    if (na == nb) return true;
    // Taken modulo 12 so that 12 and 1 are neighbours: the difference is 1 or 11, depending on the
    // order.
    int diff = ((na - nb) % 12 + 12) % 12;
    return a.minor == b.minor && (diff == 1 || diff == 11);
}

}  // namespace larkspin::harmonic
