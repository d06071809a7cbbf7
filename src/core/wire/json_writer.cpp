#include "core/wire/json_writer.hpp"

#include "core/wire/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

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

void append_escape(std::string& out, unsigned char c)
{
    switch (c) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\r': out.append("\\r", 2); return;
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char buf[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(buf, 6);
    }
    }
}

// Shortest round-trip digits come from to_chars in scientific form; the layout
// (plain decimal for 1e-5 <= |x| < 1e16, otherwise a signed exponent without leading
// zeros, ".0" kept on whole values) is ours.
template <class F>
void append_float(std::string& out, F value)
{
    if (!std::isfinite(value)) {
        out.append("null", 4);
        return;
    }
    if (value == 0) {
        if (std::signbit(value))
            out.append("-0.0", 4);
        else
            out.append("0.0", 3);
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* p = buf;
    const char* const end = res.ptr;
    if (*p == '-') {
        out.push_back('-');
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
                out.append(digits, static_cast<std::size_t>(count));
                out.append(static_cast<std::size_t>(whole - count), '0');
                out.append(".0", 2);
            } else {
                out.append(digits, static_cast<std::size_t>(whole));
                out.push_back('.');
                out.append(digits + whole, static_cast<std::size_t>(count - whole));
            }
        } else {
            out.append("0.", 2);
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, static_cast<std::size_t>(count));
        }
        return;
    }
    out.push_back(digits[0]);
    if (count > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    char ebuf[8];
    const auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exponent < 0 ? -exponent : exponent);
    out.append(ebuf, static_cast<std::size_t>(eres.ptr - ebuf));
}

} // namespace

void append_json_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto* run = p;
    while (p != end) {
        const unsigned char cls = write_class[*p];
        if (cls == 0) {
            ++p;
            continue;
        }
        if (cls == 2) {
            const std::size_t n = detail::utf8_sequence_length(p, end);
            if (n != 0) {
                p += n;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            out.append("\xEF\xBF\xBD", 3);
            ++p;
            run = p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        append_escape(out, *p);
        ++p;
        run = p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out.push_back('"');
}

void append_f64(std::string& out, double value) { append_float(out, value); }

void append_f32(std::string& out, float value) { append_float(out, value); }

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

} // namespace larkspin::wire
