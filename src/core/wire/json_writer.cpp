#include "core/wire/json_writer.hpp"

#include "core/base/huge_pages.hpp"
#include "core/base/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace larkspin::wire {

namespace {

// 0: byte copied as is; 1: byte needs an escape; 2: first byte of a multi-byte
// sequence (or a stray byte) that must be checked as UTF-8.
constexpr std::array<unsigned char, 256> write_class = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = 2;
    return t;
}();

struct StringSink {
    std::string& s;
    void put(char c) { s.push_back(c); }
    void put(const char* p, std::size_t n) { s.append(p, n); }
    void fill(std::size_t n, char c) { s.append(n, c); }
};

template <class Sink>
void put_escape(Sink& out, unsigned char c)
{
    switch (c) {
    case '"': out.put("\\\"", 2); return;
    case '\\': out.put("\\\\", 2); return;
    case '\b': out.put("\\b", 2); return;
    case '\t': out.put("\\t", 2); return;
    case '\n': out.put("\\n", 2); return;
    case '\f': out.put("\\f", 2); return;
    case '\r': out.put("\\r", 2); return;
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char buf[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.put(buf, 6);
    }
    }
}

#if defined(__SSE2__)
// Whether any of the 16 bytes at `p` needs a look: a quote, a backslash, a
// control byte, or a byte of a multi-byte sequence (or a stray one).
bool block_has_string_special(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // A signed compare: the bytes from 0x80 up are negative, so below 0x20 too.
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), low)) != 0;
}
#endif

// Steps `p` over the bytes up to `end` that are copied as they are, in blocks;
// stops at or a little before the first byte that needs a look. `begin` is
// where the text starts: the last block may reach back over checked bytes.
inline const unsigned char* skip_plain_bytes(const unsigned char* begin, const unsigned char* p,
                                             const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16 && !block_has_string_special(p))
        p += 16;
    // Fewer than a block left: they are checked as the block that ends at the
    // text's end, when the text is that long (its bytes before `p` were checked
    // already).
    if (p != end && end - p < 16 && end - begin >= 16 && !block_has_string_special(end - 16))
        return end;
#endif
    while (end - p >= 8 && !detail::word_has_string_special(reinterpret_cast<const char*>(p)))
        p += 8;
    // The same with a word, for the last few bytes.
    if (p != end && end - p < 8 && end - begin >= 8 &&
        !detail::word_has_string_special(reinterpret_cast<const char*>(end - 8)))
        return end;
    return p;
}

template <class Sink>
void put_json_string(Sink& out, std::string_view text)
{
    out.put('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const begin = p;
    const auto* const end = p + text.size();
    const auto* run = p;
    auto flush = [&] { out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
    while (p != end) {
        // Blocks once after each byte that needed a look, then byte by byte.
        p = skip_plain_bytes(begin, p, end);
        while (p != end && write_class[*p] == 0)
            ++p;
        if (p == end)
            break;
        if (write_class[*p] == 2) {
            const std::size_t n = detail::utf8_sequence_length(p, end);
            if (n != 0) {
                p += n;
                continue;
            }
            flush();
            out.put("\xEF\xBF\xBD", 3);
            ++p;
            run = p;
            continue;
        }
        flush();
        put_escape(out, *p);
        ++p;
        run = p;
    }
    flush();
    out.put('"');
}

// Shortest round-trip digits come from to_chars in scientific form; the layout
// (plain decimal for 1e-5 <= |x| < 1e16, otherwise a signed exponent without leading
// zeros, ".0" kept on whole values) is ours.
template <class Sink, class F>
void put_float(Sink& out, F value)
{
    if (!std::isfinite(value)) {
        out.put("null", 4);
        return;
    }
    if (value == 0) {
        if (std::signbit(value))
            out.put("-0.0", 4);
        else
            out.put("0.0", 3);
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* p = buf;
    const char* const end = res.ptr;
    if (*p == '-') {
        out.put('-');
        ++p;
    }
    char digits[40];
    int count = 0;
    while (p != end && *p != 'e') {
        if (*p != '.')
            digits[count++] = *p;
        ++p;
    }
    int exponent = 0;
    bool negative_exponent = false;
    if (p != end) {
        ++p; // 'e'
        if (*p == '+' || *p == '-') {
            negative_exponent = *p == '-';
            ++p;
        }
        for (; p != end; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative_exponent)
            exponent = -exponent;
    }
    if (exponent >= -5 && exponent < 16) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            if (count <= whole) {
                out.put(digits, static_cast<std::size_t>(count));
                out.fill(static_cast<std::size_t>(whole - count), '0');
                out.put(".0", 2);
            } else {
                out.put(digits, static_cast<std::size_t>(whole));
                out.put('.');
                out.put(digits + whole, static_cast<std::size_t>(count - whole));
            }
        } else {
            out.put("0.", 2);
            out.fill(static_cast<std::size_t>(-exponent - 1), '0');
            out.put(digits, static_cast<std::size_t>(count));
        }
        return;
    }
    out.put(digits[0]);
    if (count > 1) {
        out.put('.');
        out.put(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out.put('e');
    out.put(exponent < 0 ? '-' : '+');
    char ebuf[8];
    const auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exponent < 0 ? -exponent : exponent);
    out.put(ebuf, static_cast<std::size_t>(eres.ptr - ebuf));
}

} // namespace

void append_json_string(std::string& out, std::string_view text)
{
    StringSink sink{out};
    put_json_string(sink, text);
}

void append_f64(std::string& out, double value)
{
    StringSink sink{out};
    put_float(sink, value);
}

void append_f32(std::string& out, float value)
{
    StringSink sink{out};
    put_float(sink, value);
}

std::string key_text(std::string_view name)
{
    std::string out;
    append_json_string(out, name);
    out += ':';
    return out;
}

void append_i64(std::string& out, std::int64_t value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_u64(std::string& out, std::uint64_t value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

struct JsonWriter::Sink {
    JsonWriter& w;
    void put(char c) { w.put(c); }
    void put(const char* p, std::size_t n) { w.put(p, n); }
    void fill(std::size_t n, char c)
    {
        for (std::size_t i = 0; i < n; ++i)
            w.put(c);
    }
};

void JsonWriter::grow(std::size_t extra)
{
    std::size_t size = out_.size() * 2;
    if (size < len_ + extra)
        size = len_ + extra;
    resize_buffer(size);
}

void JsonWriter::resize_buffer(std::size_t size)
{
    if (size < base::kHugePageBufferBytes) {
        out_.resize(size);
        return;
    }
    // A large text gets a fresh buffer that is advised before it is first touched.
    std::string next;
    next.reserve(size);
    base::advise_huge_pages(next.data(), size);
    next.append(out_.data(), len_);
    next.resize(size);
    out_ = std::move(next);
}

void JsonWriter::put_string(std::string_view value)
{
    Sink sink{*this};
    put_json_string(sink, value);
}

void JsonWriter::f64(double value)
{
    separate();
    Sink sink{*this};
    put_float(sink, value);
    need_comma_ = true;
}

void JsonWriter::f32(float value)
{
    separate();
    Sink sink{*this};
    put_float(sink, value);
    need_comma_ = true;
}

void JsonWriter::put_i64(std::int64_t value)
{
    if (out_.size() - len_ < 20)
        grow(20);
    const auto res = std::to_chars(out_.data() + len_, out_.data() + out_.size(), value);
    len_ = static_cast<std::size_t>(res.ptr - out_.data());
}

void JsonWriter::put_u64(std::uint64_t value)
{
    if (out_.size() - len_ < 20)
        grow(20);
    const auto res = std::to_chars(out_.data() + len_, out_.data() + out_.size(), value);
    len_ = static_cast<std::size_t>(res.ptr - out_.data());
}

} // namespace larkspin::wire
