/*
 * Reads JSON text in place with a cursor, pos_, that moves from base_ towards end_, without
 * building a tree. Typed readers check the first character, then hand over to scan_string(),
 * scan_number() or literal(), which validate the syntax and advance the cursor. Containers are
 * walked by enter() followed by repeated calls of next_member() or next_element(), with one value
 * read between calls. Failures return false and go through fail_at(), which keeps the first one
 * for error_message() to turn into text with a line and column.
 */
#include "core/wire/json_reader.hpp"

#include "core/wire/json_writer.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace larkspin::wire {

namespace {

// Bytes that end the fast scan inside a string: the quote, the backslash, control
// characters and the lead bytes of non-ASCII sequences (checked as UTF-8).
constexpr std::array<bool, 256> string_stop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = true;
    return t;
}();

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Decimal magnitude (floor(log10|x|), roughly) of a validated JSON number, used only to
// tell an underflow (reads as zero) from an overflow (fails) when conversion reports
// the value out of range. The exponent saturates, so absurd exponents stay harmless.
long long decimal_magnitude(const char* begin, const char* end)
{
    const char* p = begin;
    if (*p == '-')
        ++p;
    long long integer_digits = 0;
    bool seen_nonzero = false;
    for (; p != end && is_digit(*p); ++p) {
        if (*p != '0')
            seen_nonzero = true;
        if (seen_nonzero)
            ++integer_digits;
    }
    // For "123.4e5" there are three integer digits, giving 2, and the exponent raises it to 7.
    // Leading zeros are not counted.
    long long magnitude = integer_digits - 1;
    if (!seen_nonzero) {
        magnitude = 0;
        if (p != end && *p == '.') {
            ++p;
            long long zeros = 0;
            for (; p != end && *p == '0'; ++p)
                ++zeros;
            // For "0.00012" the three zeros after the point give -4, the power of ten of the first
            // nonzero digit.
            magnitude = -zeros - 1;
        }
    }
    while (p != end && *p != 'e' && *p != 'E')
        ++p;
    if (p != end) {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            ++p;
        }
        long long exponent = 0;
        for (; p != end; ++p) {
            // Growth stops once the exponent reaches a billion, so it stays below ten billion and
            // cannot overflow however many digits follow.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0');
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

// The range must already have passed scan_number(), as the end of the conversion is not compared
// with `end`. "1e-400" read as a double is out of range with magnitude -400 and becomes zero,
// while "1e400" returns false and leaves `out` alone.
template <class F>
bool convert_float(const char* begin, const char* end, F& out)
{
    F value{};
    const auto res = std::from_chars(begin, end, value);
    if (res.ec == std::errc()) {
        out = value;
        return true;
    }
    if (res.ec == std::errc::result_out_of_range && decimal_magnitude(begin, end) < 0) {
        // Keeps the sign, so "-1e-400" becomes negative zero.
        out = *begin == '-' ? -F(0) : F(0);
        return true;
    }
    return false;
}

} // namespace

// What scan_number() learned about a number, with its source text for later conversion or
// messages. `magnitude` holds the digits before any point or exponent, without the sign, so it is
// the number's value only if `integer` is set and `overflow` is not.
struct JsonReader::Number {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool integer = true;
    bool negative = false;
    bool overflow = false;
    std::uint64_t magnitude = 0;
};

// Keeps the first failure and ignores later ones, so an outer caller can't replace the precise
// cause with a vaguer one. It returns false so that callers can record and return in a single
// statement.
bool JsonReader::fail_at(const char* at, std::string message, bool positioned)
{
    if (!failed_) {
        failed_ = true;
        error_at_ = at;
        positioned_ = positioned;
        message_ = std::move(message);
    }
    return false;
}

// Line and column are worked out here by counting newlines up to the error, so successful reads
// pay nothing for them.
std::string JsonReader::error_message(bool with_position) const
{
    std::string text = message_;
    if (!with_position || !positioned_)
        return text;
    const std::size_t size = static_cast<std::size_t>(end_ - base_);
    std::size_t offset = static_cast<std::size_t>(error_at_ - base_);
    const bool at_end = offset >= size;
    if (at_end)
        offset = size;
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (base_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // At the end of the text the column is that of the last character read, as a
    // text reader reports running out of input.
    std::size_t column = at_end ? offset - line_start : offset - line_start + 1;
    if (line == 1)
        column += origin_column_ - 1;
    line += origin_line_ - 1;
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(column);
    return text;
}

// Advances one character at a time so that the failure points at the first mismatch: "trye" fails
// at the `y`, and "tru" as a truncated text. What follows the word is left for the next read to
// judge.
bool JsonReader::literal(std::string_view word)
{
    for (char expected : word) {
        if (pos_ == end_)
            return fail_eof("EOF while parsing a value");
        if (*pos_ != expected)
            return fail_at(pos_, "expected ident");
        ++pos_;
    }
    return true;
}

// Expects pos_ on the opening quote, which it skips without a check. With Decode, `out` views the
// input if the string has no escapes and `*scratch` otherwise, so the view lasts only while that
// storage is unchanged. Without Decode the string is validated only: scratch may be null, and
// `out` is not set when there was an escape.
template <bool Decode>
bool JsonReader::scan_string(std::string_view& out, std::string* scratch)
{
    const char* p = pos_ + 1;
    // Start of the stretch not yet copied to scratch. Plain text is copied in whole runs, not byte
    // by byte.
    const char* run = p;
    bool escaped = false;
    for (;;) {
        // Skips eight bytes at a time while at least eight remain, so the test doesn't read past
        // the end. The loop below then finds the exact byte to stop at.
        while (end_ - p >= 8 && !detail::word_has_string_special(p))
            p += 8;
        while (p != end_ && !string_stop[static_cast<unsigned char>(*p)])
            ++p;
        if (p == end_)
            return fail_eof("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if (!escaped) {
                out = std::string_view(run, static_cast<std::size_t>(p - run));
            } else if constexpr (Decode) {
                scratch->append(run, p);
                out = *scratch;
            }
            pos_ = p + 1;
            return true;
        }
        if (c >= 0x80) {
            const std::size_t n = detail::utf8_sequence_length(
                reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) {
                // A sequence cut off by the end of the text is a truncated text.
                const std::ptrdiff_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                // Only C2 to F4 can lead a multi-byte sequence. A text ending in E2 82 has two of
                // three bytes and a proper continuation, so it counts as truncated; with a wrong
                // second byte it is invalid UTF-8.
                if (c >= 0xC2 && c <= 0xF4 && end_ - p < needed) {
                    bool continuations = true;
                    for (const char* q = p + 1; q != end_; ++q)
                        continuations = continuations && (static_cast<unsigned char>(*q) & 0xC0) == 0x80;
                    if (continuations)
                        return fail_eof("EOF while parsing a string");
                }
                return fail_at(p, "invalid UTF-8 in string");
            }
            // The checked sequence stays part of the current run and is copied with it.
            p += n;
            continue;
        }
        if (c < 0x20)
            return fail_at(p, "control character (\\u0000-\\u001F) found while parsing a string");
        // Backslash: decoding switches to the scratch buffer from here on.
        if constexpr (Decode) {
            // Cleared at the first escape only; later escapes append to what is already decoded.
            // For `a\nb` scratch receives "a", then a newline, then "b" at the closing quote.
            if (!escaped)
                scratch->clear();
            scratch->append(run, p);
        }
        escaped = true;
        ++p;
        if (p == end_)
            return fail_eof("EOF while parsing a string");
        char decoded = 0;
        switch (*p) {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case '/': decoded = '/'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u': {
            auto read_hex4 = [&](const char* at, std::uint32_t& unit) -> bool {
                unit = 0;
                // The end is tested before each digit, so a text cut short inside the escape is
                // reported as truncated, while a wrong digit is reported at its own place.
                for (int i = 0; i < 4; ++i) {
                    if (at + i == end_)
                        return fail_eof("EOF while parsing a string");
                    const int h = base::hex_value(at[i]);
                    if (h < 0)
                        return fail_at(at + i, "invalid escape");
                    unit = (unit << 4) | static_cast<std::uint32_t>(h);
                }
                return true;
            };
            std::uint32_t unit = 0;
            if (!read_hex4(p + 1, unit))
                return false;
            // Here p is on the `u`, so the backslash is one before it. The failures for unpaired
            // surrogates point there, and p moves on past the `u` and its four digits.
            const char* escape_start = p - 1;
            p += 5;
            char32_t cp = unit;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return fail_at(escape_start, "lone trailing surrogate in hex escape");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (p == end_ || (end_ - p == 1 && p[0] == '\\'))
                    return fail_eof("EOF while parsing a string");
                if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u')
                    return fail_at(escape_start, "lone leading surrogate in hex escape");
                std::uint32_t low = 0;
                if (!read_hex4(p + 2, low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail_at(escape_start, "lone leading surrogate in hex escape");
                p += 6;
                cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            if constexpr (Decode)
                detail::append_utf8(*scratch, cp);
            run = p;
            // The code point has already been appended, so the loop restarts before the
            // single-character append below.
            continue;
        }
        default: return fail_at(p, "invalid escape");
        }
        if constexpr (Decode)
            scratch->push_back(decoded);
        ++p;
        run = p;
    }
}

bool JsonReader::read_string_view(std::string_view& out, std::string& scratch)
{
    if (peek() != '"')
        return fail_invalid_type("a string");
    return scan_string<true>(out, &scratch);
}

// `out` doubles as the scratch buffer, so a string with escapes is decoded straight into it. A
// failed read can therefore leave part of the string there.
bool JsonReader::read_string(std::string& out)
{
    if (peek() != '"')
        return fail_invalid_type("a string");
    std::string_view view;
    if (!scan_string<true>(view, &out))
        return false;
    // Different pointers mean the view lies in the input and must be copied; equal ones mean `out`
    // already holds the decoded text.
    if (view.data() != out.data())
        out.assign(view.data(), view.size());
    return true;
}

// Expects pos_ on a `-` or a digit and reads it without an end check. The cursor moves only on
// success, and no numeric range is enforced here: too many digits merely set `overflow`.
bool JsonReader::scan_number(Number& n)
{
    const char* p = pos_;
    n.begin = p;
    if (*p == '-') {
        n.negative = true;
        ++p;
    }
    if (p == end_)
        return fail_eof("EOF while parsing a value");
    if (*p == '0') {
        // A leading zero must stand alone, so "01" fails at the `1`, while "0", "0.5" and "0e1" go
        // on.
        ++p;
        if (p != end_ && is_digit(*p))
            return fail_at(p, "invalid number");
    } else if (is_digit(*p)) {
        std::uint64_t m = 0;
        bool overflow = false;
        for (; p != end_ && is_digit(*p); ++p) {
            const auto d = static_cast<std::uint64_t>(*p - '0');
            // Tests before multiplying, so m never wraps. With m at 1844674407370955161, a next
            // digit of 5 gives exactly the 64-bit maximum and is accepted; 6 sets the flag, after
            // which m is no longer the number's value.
            if (m > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
                overflow = true;
            else
                m = m * 10 + d;
        }
        n.magnitude = m;
        n.overflow = overflow;
    } else {
        return fail_at(p, "invalid number");
    }
    if (p != end_ && *p == '.') {
        // A point or an exponent makes the number a float whatever its value, so the integer
        // readers refuse "1.0" and "1e3".
        n.integer = false;
        ++p;
        if (p == end_)
            return fail_eof("EOF while parsing a value");
        if (!is_digit(*p))
            return fail_at(p, "invalid number");
        while (p != end_ && is_digit(*p))
            ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        n.integer = false;
        ++p;
        if (p != end_ && (*p == '+' || *p == '-'))
            ++p;
        if (p == end_)
            return fail_eof("EOF while parsing a value");
        if (!is_digit(*p))
            return fail_at(p, "invalid number");
        while (p != end_ && is_digit(*p))
            ++p;
    }
    n.end = p;
    pos_ = p;
    return true;
}

// Integers are quoted as written, floats in the form append_f64() gives them. A float too large
// for a double, such as "1e400", falls back to its source text.
std::string JsonReader::describe_number(const Number& n) const
{
    if (n.integer) {
        std::string s = "integer `";
        s.append(n.begin, n.end);
        s += '`';
        return s;
    }
    std::string s = "floating point `";
    double value = 0;
    if (convert_float(n.begin, n.end, value) && std::isfinite(value))
        append_f64(s, value);
    else
        s.append(n.begin, n.end);
    s += '`';
    return s;
}

bool JsonReader::read_bool(bool& out)
{
    const int c = peek();
    if (c == 't') {
        if (!literal("true"))
            return false;
        out = true;
        return true;
    }
    if (c == 'f') {
        if (!literal("false"))
            return false;
        out = false;
        return true;
    }
    return fail_invalid_type("a boolean");
}

// Doesn't peek first, so pos_ must already be on the word and not on white space before it.
bool JsonReader::read_null() { return literal("null"); }

// Integers are accepted too, so "3" reads as 3.0. The text is converted directly to F, which
// spares a float the second rounding of a detour through double.
template <class F>
bool JsonReader::read_float(F& out, std::string_view type)
{
    const int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return fail_invalid_type(type);
    Number n;
    if (!scan_number(n))
        return false;
    if (!convert_float(n.begin, n.end, out))
        return fail_at(n.begin, "number out of range");
    return true;
}

bool JsonReader::read_f64(double& out) { return read_float(out, "f64"); }

bool JsonReader::read_f32(float& out) { return read_float(out, "f32"); }

// One routine serves narrower integer types through `min` and `max`: with -128 and 127, the number
// 128 fits std::int64_t but fails the final range test. `out` is written only on success, and
// range failures point at the number's first character.
bool JsonReader::read_signed(std::int64_t min, std::int64_t max, std::string_view type, std::int64_t& out)
{
    const int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return fail_invalid_type(type);
    Number n;
    if (!scan_number(n))
        return false;
    if (!n.integer)
        return fail_at(n.begin, "invalid type: " + describe_number(n) + ", expected " + std::string(type));
    bool in_range = !n.overflow;
    std::int64_t value = 0;
    if (in_range) {
        if (n.negative) {
            // The magnitude of the lowest std::int64_t, 9223372036854775808, is one more than its
            // highest value. It therefore can't be cast and negated, and is matched separately.
            constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
            if (n.magnitude > limit)
                in_range = false;
            else
                value = n.magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(n.magnitude);
        } else {
            if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                in_range = false;
            else
                value = static_cast<std::int64_t>(n.magnitude);
        }
    }
    // `value` is still 0 when the number didn't fit, so in_range has to be tested as well as the
    // bounds.
    if (!in_range || value < min || value > max)
        return fail_at(n.begin, "invalid value: " + describe_number(n) + ", expected " + std::string(type));
    out = value;
    return true;
}

bool JsonReader::read_unsigned(std::uint64_t max, std::string_view type, std::uint64_t& out)
{
    const int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return fail_invalid_type(type);
    Number n;
    if (!scan_number(n))
        return false;
    if (!n.integer)
        return fail_at(n.begin, "invalid type: " + describe_number(n) + ", expected " + std::string(type));
    // "-0" is zero, not a negative value.
    const bool negative = n.negative && n.magnitude != 0;
    // A `-` gets this far on purpose, so "-5" is reported as an invalid value with its digits
    // shown.
    if (n.overflow || negative || n.magnitude > max)
        return fail_at(n.begin, "invalid value: " + describe_number(n) + ", expected " + std::string(type));
    out = n.magnitude;
    return true;
}

// Picks the first kind that holds the number: Integer if it fits std::int64_t, Unsigned for larger
// positive values up to the std::uint64_t maximum, otherwise Double. So 9223372036854775808 is
// Unsigned, -9223372036854775808 is Integer, and 18446744073709551616 becomes a Double and may
// lose digits.
bool JsonReader::read_number(AnyNumber& out)
{
    const int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return fail_invalid_type("a number");
    Number n;
    if (!scan_number(n))
        return false;
    if (n.integer && !n.overflow) {
        constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!n.negative && n.magnitude > int_max) {
            out.kind = AnyNumber::Kind::Unsigned;
            out.unsigned_integer = n.magnitude;
            return true;
        }
        if (n.magnitude <= int_max + 1 && (n.negative || n.magnitude <= int_max)) {
            out.kind = AnyNumber::Kind::Integer;
            out.integer = !n.negative                ? static_cast<std::int64_t>(n.magnitude)
                          : n.magnitude == int_max + 1 ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(n.magnitude);
            return true;
        }
    }
    out.kind = AnyNumber::Kind::Double;
    if (!convert_float(n.begin, n.end, out.floating))
        return fail_at(n.begin, "number out of range");
    return true;
}

// Called with pos_ on the opening bracket. The depth it adds is taken back when next_member_impl()
// or next_element() meets the closing bracket. This limit also bounds the recursion of
// skip_value().
bool JsonReader::enter()
{
    if (++depth_ >= max_nesting_depth)
        return fail_at(pos_, "recursion limit exceeded");
    ++pos_;
    return true;
}

// Start with `first` true after enter(), then call again after each member's value has been read.
// Returning true with `has` false means the object was closed; with `has` true, the cursor is just
// past the colon.
template <bool Decode>
bool JsonReader::next_member_impl(bool& first, bool& has, std::string_view& key, std::string& scratch)
{
    skip_ws();
    if (pos_ == end_)
        return fail_eof("EOF while parsing an object");
    char c = *pos_;
    // Tested before the comma, so `}` may follow either the opening brace or a complete value.
    // After a comma it is refused below as a trailing comma.
    if (c == '}') {
        ++pos_;
        --depth_;
        has = false;
        return true;
    }
    if (first) {
        first = false;
    } else {
        if (c != ',')
            return fail_at(pos_, "expected `,` or `}`");
        ++pos_;
        skip_ws();
        if (pos_ == end_)
            return fail_eof("EOF while parsing an object");
        c = *pos_;
        if (c == '}')
            return fail_at(pos_, "trailing comma");
    }
    if (c != '"')
        return fail_at(pos_, "key must be a string");
    // Saved before the scan moves the cursor, so the key's place is still known once the key has
    // been read.
    key_at_ = pos_;
    if (!scan_string<Decode>(key, &scratch))
        return false;
    skip_ws();
    if (pos_ == end_)
        return fail_eof("EOF while parsing an object");
    if (*pos_ != ':')
        return fail_at(pos_, "expected `:`");
    ++pos_;
    has = true;
    return true;
}

bool JsonReader::next_member(bool& first, bool& has, std::string_view& key, std::string& scratch)
{
    return next_member_impl<true>(first, has, key, scratch);
}

// Reads a key and its colon only. The caller must have dealt with commas and the closing brace and
// left pos_ on the opening quote, which is not checked here.
bool JsonReader::read_member_key(std::string_view& key, std::string& scratch)
{
    key_at_ = pos_;
    if (!scan_string<true>(key, &scratch))
        return false;
    skip_ws();
    if (pos_ == end_)
        return fail_eof("EOF while parsing an object");
    if (*pos_ != ':')
        return fail_at(pos_, "expected `:`");
    ++pos_;
    return true;
}

// Same protocol as for members, but with `has` true the cursor is left before the element, which
// the caller must read before the next call. In `[1,2]` the first call consumes nothing and the
// second consumes the comma.
bool JsonReader::next_element(bool& first, bool& has)
{
    skip_ws();
    if (pos_ == end_)
        return fail_eof("EOF while parsing a list");
    if (*pos_ == ']') {
        ++pos_;
        --depth_;
        has = false;
        return true;
    }
    if (first) {
        first = false;
        has = true;
        return true;
    }
    if (*pos_ != ',')
        return fail_at(pos_, "expected `,` or `]`");
    ++pos_;
    skip_ws();
    if (pos_ == end_)
        return fail_eof("EOF while parsing a list");
    if (*pos_ == ']')
        return fail_at(pos_, "trailing comma");
    has = true;
    return true;
}

// Checks the full syntax of what it passes over, so a malformed value fails even when its content
// is not wanted. Number ranges are not checked: "1e999" is skipped without error.
bool JsonReader::skip_value()
{
    switch (peek()) {
    case -1: return fail_eof("EOF while parsing a value");
    case '"': {
        std::string_view ignored;
        return scan_string<false>(ignored, nullptr);
    }
    case '{': {
        if (!enter())
            return false;
        bool first = true;
        bool has = false;
        std::string_view key;
        // Needed for the call's signature only; without decoding nothing is written to it.
        std::string unused;
        for (;;) {
            if (!next_member_impl<false>(first, has, key, unused))
                return false;
            if (!has)
                return true;
            if (!skip_value())
                return false;
        }
    }
    case '[': {
        if (!enter())
            return false;
        bool first = true;
        bool has = false;
        for (;;) {
            if (!next_element(first, has))
                return false;
            if (!has)
                return true;
            if (!skip_value())
                return false;
        }
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        Number n;
        return scan_number(n);
    }
    default: return fail_at(pos_, "expected value");
    }
}

// The view covers the value's source text exactly, without surrounding white space, and points
// into the input, so it lasts no longer than that text. White space is skipped before `start` is
// taken to keep it out of the view.
bool JsonReader::capture_value(std::string_view& out)
{
    skip_ws();
    const char* start = pos_;
    if (!skip_value())
        return false;
    out = std::string_view(start, static_cast<std::size_t>(pos_ - start));
    return true;
}

// Call after the top-level value: the readers stop right behind what they read, so anything but
// white space left over, as in `1 2`, shows up only here.
bool JsonReader::finish()
{
    skip_ws();
    if (pos_ != end_)
        return fail_at(pos_, "trailing characters");
    return true;
}

// Reads the scalar it found in order to quote it in the message. If that scalar is itself
// malformed, the syntax error is recorded instead: where a number is expected, "tru" reports the
// end of the text, not a wrong type.
bool JsonReader::fail_invalid_type(std::string_view expected)
{
    const int c = peek();
    const char* at = pos_;
    std::string unexpected;
    switch (c) {
    case -1: return fail_eof("EOF while parsing a value");
    case 'n':
        if (!literal("null"))
            return false;
        unexpected = "null";
        break;
    case 't':
        if (!literal("true"))
            return false;
        unexpected = "boolean `true`";
        break;
    case 'f':
        if (!literal("false"))
            return false;
        unexpected = "boolean `false`";
        break;
    case '"': {
        std::string_view ignored;
        if (!scan_string<false>(ignored, nullptr))
            return false;
        unexpected = "string \"";
        // The cursor is past the closing quote, so this takes the source text between the quotes,
        // with escapes left as written.
        unexpected.append(at + 1, pos_ - 1);
        unexpected += '"';
        break;
    }
    // Containers are named without being read, so faults inside them don't come up here.
    case '{': unexpected = "map"; break;
    case '[': unexpected = "sequence"; break;
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            Number n;
            if (!scan_number(n))
                return false;
            unexpected = describe_number(n);
            break;
        }
        return fail_at(pos_, "expected value");
    }
    std::string message = "invalid type: ";
    message += unexpected;
    message += ", expected ";
    message += expected;
    // Uses the saved start, since describing a scalar has moved the cursor beyond it.
    return fail_at(at, std::move(message));
}

// `at` comes from the caller, because an absent key has no place of its own in the text.
bool JsonReader::fail_missing_field(std::string_view key, const char* at)
{
    std::string message = "missing field `";
    message += key;
    message += '`';
    return fail_at(at, std::move(message));
}

bool JsonReader::fail_duplicate_field(std::string_view key, const char* at)
{
    std::string message = "duplicate field `";
    message += key;
    message += '`';
    return fail_at(at, std::move(message));
}

// The wording depends on how many names there are: two give "expected `a` or `b`", three give
// "expected one of `a`, `b`, `c`". `names` must point to at least `count` entries.
bool JsonReader::fail_unknown_variant(std::string_view got, const std::string_view* names, std::size_t count,
                                      const char* at)
{
    std::string message = "unknown variant `";
    message += got;
    message += "`, ";
    auto quoted = [&](std::string_view name) {
        message += '`';
        message += name;
        message += '`';
    };
    if (count == 0) {
        message += "there are no variants";
    } else if (count == 1) {
        message += "expected ";
        quoted(names[0]);
    } else if (count == 2) {
        message += "expected ";
        quoted(names[0]);
        message += " or ";
        quoted(names[1]);
    } else {
        message += "expected one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0)
                message += ", ";
            quoted(names[i]);
        }
    }
    return fail_at(at, std::move(message));
}

bool JsonReader::fail_invalid_length(std::size_t length, std::string_view expected, const char* at)
{
    std::string message = "invalid length ";
    message += std::to_string(length);
    message += ", expected ";
    message += expected;
    return fail_at(at, std::move(message));
}

// Builds the "expected" part of messages: "struct variant", "Shape" and "Circle" give "struct
// variant Shape::Circle", and an empty variant leaves out the `::` part.
std::string struct_text(std::string_view kind, std::string_view name, std::string_view variant)
{
    std::string text(kind);
    text += ' ';
    text += name;
    if (!variant.empty()) {
        text += "::";
        text += variant;
    }
    return text;
}

// Adds the field count with the right plural: "struct Point with 2 elements", but "with 1
// element".
std::string struct_text_with_count(std::string_view kind, std::string_view name, std::string_view variant,
                                   std::size_t fields)
{
    std::string text = struct_text(kind, name, variant);
    text += " with ";
    text += std::to_string(fields);
    text += fields == 1 ? " element" : " elements";
    return text;
}

} // namespace larkspin::wire
