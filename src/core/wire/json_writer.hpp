#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace larkspin::wire {

// Appends the compact JSON text of one scalar to `out`. Shared by the writer and by the
// reader's failure messages, so a number reads the same in both places.
void append_json_string(std::string& out, std::string_view text);
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);
void append_i64(std::string& out, std::int64_t value);
void append_u64(std::string& out, std::uint64_t value);

// Compact JSON writer into one growing string. The caller drives the structure
// (begin/end, key before each member value); the writer only places the commas, so
// it keeps one flag instead of a stack. Writing never fails: strings holding invalid
// UTF-8 are written with U+FFFD in place of each bad byte so the output stays valid
// JSON, and non-finite floats are written as null.
// Not thread-safe; one writer per text.
class JsonWriter {
public:
    JsonWriter() { out_.reserve(128); }

    void begin_object()
    {
        separate();
        out_.push_back('{');
        need_comma_ = false;
    }
    void end_object()
    {
        out_.push_back('}');
        need_comma_ = true;
    }
    void begin_array()
    {
        separate();
        out_.push_back('[');
        need_comma_ = false;
    }
    void end_array()
    {
        out_.push_back(']');
        need_comma_ = true;
    }
    // Writes `"name":`; the next call writes the member's value.
    void key(std::string_view name)
    {
        separate();
        append_json_string(out_, name);
        out_.push_back(':');
        need_comma_ = false;
    }
    void null()
    {
        separate();
        out_.append("null", 4);
        need_comma_ = true;
    }
    void boolean(bool value)
    {
        separate();
        if (value)
            out_.append("true", 4);
        else
            out_.append("false", 5);
        need_comma_ = true;
    }
    template <class I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    void integer(I value)
    {
        separate();
        if constexpr (std::is_signed_v<I>)
            append_i64(out_, static_cast<std::int64_t>(value));
        else
            append_u64(out_, static_cast<std::uint64_t>(value));
        need_comma_ = true;
    }
    void f64(double value)
    {
        separate();
        append_f64(out_, value);
        need_comma_ = true;
    }
    void f32(float value)
    {
        separate();
        append_f32(out_, value);
        need_comma_ = true;
    }
    void string(std::string_view value)
    {
        separate();
        append_json_string(out_, value);
        need_comma_ = true;
    }
    // Writes `json` unchanged; the caller vouches that it is one JSON value.
    void raw(std::string_view json)
    {
        separate();
        out_.append(json);
        need_comma_ = true;
    }

    const std::string& text() const noexcept { return out_; }
    std::string take() noexcept { return std::move(out_); }

private:
    void separate()
    {
        if (need_comma_)
            out_.push_back(',');
    }

    std::string out_;
    bool need_comma_ = false;
};

} // namespace larkspin::wire
