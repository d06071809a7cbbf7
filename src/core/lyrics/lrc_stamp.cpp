/*
 * Reads the inside of a stamp into milliseconds, looks for word stamps in a text, and turns
 * milliseconds back into stamp text. Reading goes from narrow to general: a check at fixed places,
 * a one-pass scan, then a rule that also takes spaces, a plus sign and long numbers. The first two
 * only save time, so whatever they accept must get the value the general rule would give. The
 * output time is written only on success, which lets a caller keep its old value after a refusal.
 */
#include <limits>

#include "core/lyrics/lrc.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lrc {

namespace {

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// ASCII digits after at most one optional '+', as an unsigned 64-bit value.
std::optional<std::uint64_t> unsigned_number(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. At
        // 1844674407370955161 a next digit of 5 still fits and gives the 64-bit maximum, while a 6
        // is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// One to three digits read as tenths, hundredths or thousandths of a second.
std::optional<std::uint64_t> fraction_ms(std::string_view digits) {
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Scales by the number of digits, not by their value: "5" becomes 500 ms, "05" becomes 50 and
    // "050" stays 50.
    for (std::size_t n = digits.size(); n < 3; ++n) value *= 10;
    return value;
}

// Up to `max` ASCII digits from `at` on, accumulated into `value`; the count read.
std::size_t read_digits(std::string_view text, std::size_t at, std::size_t max, std::uint64_t& value) noexcept {
    // Nothing here guards against overflow, so callers keep the digit count small; nine is the
    // largest they ask for.
    std::size_t n = 0;
    for (; n < max && at + n < text.size() && is_ascii_digit(text[at + n]); ++n)
        value = value * 10 + static_cast<std::uint64_t>(text[at + n] - '0');
    return n;
}

// The form nearly every file uses, "mm:ss", "mm:ss.x" to "mm:ss.xxx" (or ':'
// before the fraction) with no signs, spaces or long numbers, read in one pass:
// a reader meets one stamp per word. kNotPlain for anything else, which the
// general rule below reads.
constexpr std::uint64_t kNotPlain = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kPlainButInvalid = kNotPlain - 1;  // nine minute digits keep real times far below

std::uint64_t read_plain_stamp(std::string_view text) noexcept {
    std::uint64_t minutes = 0;
    // A tenth minute digit is left unread, fails the colon test below and so sends the stamp to
    // the general rule.
    std::size_t at = read_digits(text, 0, 9, minutes);
    if (at == 0 || at >= text.size() || text[at] != ':') return kNotPlain;
    ++at;
    std::uint64_t seconds = 0;
    const std::size_t second_digits = read_digits(text, at, 2, seconds);
    if (second_digits == 0) return kNotPlain;
    at += second_digits;
    std::uint64_t fraction = 0;
    if (at < text.size()) {
        if (text[at] != '.' && text[at] != ':') return kNotPlain;
        ++at;
        const std::size_t fraction_digits = read_digits(text, at, 3, fraction);
        // Characters left over after the third fraction digit, even a space, make the text not
        // plain rather than invalid, because the general rule may still trim them.
        if (fraction_digits == 0 || at + fraction_digits != text.size()) return kNotPlain;
        for (std::size_t n = fraction_digits; n < 3; ++n) fraction *= 10;
    }
    // The range of the seconds is judged only once the whole shape has matched. "01:75" is
    // therefore refused for good, while "1:005" never gets here: its third seconds digit is left
    // to the general rule, which reads 5 seconds.
    return seconds > 59 ? kPlainButInvalid : minutes * 60'000 + seconds * 1000 + fraction;
}

// Minutes (one to nine digits), then ":ss.xx" or ":ss.xxx" with valid seconds:
// the form nearly every stamp takes, its tail checked at fixed places. False
// for anything else, which the rules below read.
bool read_fixed_stamp(std::string_view text, std::uint64_t& ms) noexcept {
    const std::size_t n = text.size();
    std::size_t fraction_digits = 0;
    // The length is tested first so that the index from the end stays inside the text; the minimum
    // also leaves room for at least one minute digit.
    if (n >= 7 && text[n - 3] == '.') fraction_digits = 2;
    else if (n >= 8 && text[n - 4] == '.') fraction_digits = 3;
    else return false;
    // Counts back over the fraction, the dot, two seconds digits and the colon. "01:23.45" has 8
    // characters, so 8 - 2 - 4 puts the colon at index 2.
    const std::size_t colon = n - fraction_digits - 4;
    if (colon == 0 || colon > 9 || text[colon] != ':') return false;
    std::uint64_t minutes = 0;
    if (read_digits(text, 0, colon, minutes) != colon) return false;
    const auto digit = [&](std::size_t at, std::uint64_t& into) {
        if (!is_ascii_digit(text[at])) return false;
        into = into * 10 + static_cast<std::uint64_t>(text[at] - '0');
        return true;
    };
    std::uint64_t seconds = 0;
    if (!digit(colon + 1, seconds) || !digit(colon + 2, seconds) || seconds > 59) return false;
    std::uint64_t fraction = 0;
    for (std::size_t at = colon + 4; at < n; ++at)
        if (!digit(at, fraction)) return false;
    // Hundredths become milliseconds here; three digits already are. "01:23.45" ends as 60000 +
    // 23000 + 450 = 83450.
    if (fraction_digits == 2) fraction *= 10;
    ms = minutes * 60'000 + seconds * 1000 + fraction;
    return true;
}

}  // namespace

bool read_stamp(std::string_view inside, std::uint64_t& ms) {
    if (read_fixed_stamp(inside, ms)) return true;
    if (const std::uint64_t plain = read_plain_stamp(inside); plain != kNotPlain) {
        // The shape was fully recognised and only the seconds are out of range, so the general
        // rule would refuse it as well.
        if (plain == kPlainButInvalid) return false;
        ms = plain;
        return true;
    }
    // From here on each part is trimmed by itself, so " 1 : 2 . 5 " reads as 62500 ms. A header
    // such as "ti:Name" also arrives here and fails on its minutes, after which parse() treats it
    // as a header.
    inside = text::trim_white_space(inside);
    const std::size_t colon = inside.find(':');
    if (colon == std::string_view::npos) return false;
    const auto minutes = unsigned_number(text::trim_white_space(inside.substr(0, colon)));
    if (!minutes) return false;
    std::string_view rest = inside.substr(colon + 1);
    std::uint64_t fraction = 0;
    // The first colon has already been cut off, so a colon found here can only start the fraction.
    // A separator with nothing after it makes the whole stamp invalid.
    if (const std::size_t sep = rest.find_first_of(".:"); sep != std::string_view::npos) {
        const auto f = fraction_ms(text::trim_white_space(rest.substr(sep + 1)));
        if (!f) return false;
        fraction = *f;
        rest = rest.substr(0, sep);
    }
    const auto seconds = unsigned_number(text::trim_white_space(rest));
    if (!seconds || *seconds > 59) return false;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Two checks keep the result in range: this one covers the multiplication, the one below the
    // addition. The seconds and fraction come to at most 59999, so subtracting them from the
    // maximum cannot wrap.
    if (*minutes > kMax / 60'000) return false;
    const std::uint64_t minute_ms = *minutes * 60'000;
    const std::uint64_t rest_ms = *seconds * 1000 + fraction;
    if (minute_ms > kMax - rest_ms) return false;
    ms = minute_ms + rest_ms;
    return true;
}

std::optional<std::uint64_t> parse_stamp(std::string_view inside) {
    if (std::uint64_t ms = 0; read_stamp(inside, ms)) return ms;
    return std::nullopt;
}

// Tests the shape only and computes no time: "<1:99>" counts here although read_stamp() refuses
// its seconds, and a stamp with spaces inside does not count.
bool has_word_stamps(std::string_view text) {
    // A failed candidate resumes just after its own '<', so in "<<00:12>" the second bracket still
    // gets its turn.
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        std::size_t at = open + 1;
        const auto digits = [&] {
            const std::size_t from = at;
            while (at < text.size() && is_ascii_digit(text[at])) ++at;
            return at - from;
        };
        if (digits() == 0 || at >= text.size() || text[at] != ':') continue;
        ++at;
        if (digits() == 0 || at >= text.size()) continue;
        if (text[at] == '.' || text[at] == ':') {
            ++at;
            digits();
        }
        if (at < text.size() && text[at] == '>') return true;
    }
    return false;
}

std::string stamp_text(std::uint64_t ms, bool millisecond_stamps) {
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::uint64_t fraction = 0;
    int fraction_digits = 0;
    if (millisecond_stamps) {
        minutes = ms / 60'000;
        seconds = (ms / 1000) % 60;
        fraction = ms % 1000;
        fraction_digits = 3;
    } else {
        // Half a hundredth is added before the split so that rounding carries into seconds and
        // minutes: 59995 becomes 60000 and prints as "01:00.00", never as 60 seconds. Within 5 of
        // the maximum the addition would wrap, so those values are cut down instead.
        const std::uint64_t u = ms > std::numeric_limits<std::uint64_t>::max() - 5 ? ms : ms + 5;
        minutes = u / 60'000;
        seconds = (u / 1000) % 60;
        fraction = (u / 10) % 100;
        fraction_digits = 2;
    }
    const auto padded = [](std::uint64_t value, int width) {
        std::string digits = std::to_string(value);
        // The width is a minimum; longer minutes are kept whole. The test also keeps the
        // subtraction from wrapping.
        if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
        return digits;
    };
    return padded(minutes, 2) + ':' + padded(seconds, 2) + '.' + padded(fraction, fraction_digits);
}

}  // namespace larkspin::lyrics::lrc
