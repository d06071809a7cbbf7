#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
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

// `"name":` as JsonWriter::key writes it.
std::string key_text(std::string_view name);

// Compact JSON writer into one growing string. The caller drives the structure
// (begin/end, key before each member value); the writer only places the commas, so
// it keeps one flag instead of a stack. Writing never fails: strings holding invalid
// UTF-8 are written with U+FFFD in place of each bad byte so the output stays valid
// JSON, and non-finite floats are written as null. A path that is not valid
// UTF-8 is written the same way rather than failing the whole answer: records
// carry paths as text, the scan already leaves out files whose paths are not
// UTF-8, and one odd name would otherwise fail a whole listing.
// The buffer is a std::string used up to `len_`, so appending a byte is a bounds check
// and a store rather than an out-of-line call per character.
// Not thread-safe; one writer per text.
class JsonWriter {
public:
    JsonWriter() { out_.resize(128); }

    void begin_object()
    {
        separate();
        put('{');
        need_comma_ = false;
    }
    void end_object()
    {
        put('}');
        need_comma_ = true;
    }
    void begin_array()
    {
        separate();
        put('[');
        need_comma_ = false;
    }
    void end_array()
    {
        put(']');
        need_comma_ = true;
    }
    // Writes `"name":`; the next call writes the member's value.
    void key(std::string_view name)
    {
        separate();
        put_string(name);
        put(':');
        need_comma_ = false;
    }
    // The same with the key already written out as key_text(name) gives it.
    void key_text(std::string_view quoted_key)
    {
        separate();
        put(quoted_key.data(), quoted_key.size());
        need_comma_ = false;
    }
    void null()
    {
        separate();
        put("null", 4);
        need_comma_ = true;
    }
    void boolean(bool value)
    {
        separate();
        if (value)
            put("true", 4);
        else
            put("false", 5);
        need_comma_ = true;
    }
    template <class I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    void integer(I value)
    {
        separate();
        if constexpr (std::is_signed_v<I>)
            put_i64(static_cast<std::int64_t>(value));
        else
            put_u64(static_cast<std::uint64_t>(value));
        need_comma_ = true;
    }
    void f64(double value);
    void f32(float value);
    void string(std::string_view value)
    {
        separate();
        put_string(value);
        need_comma_ = true;
    }
    // Writes `json` unchanged; the caller vouches that it is one JSON value.
    void raw(std::string_view json)
    {
        separate();
        put(json.data(), json.size());
        need_comma_ = true;
    }

    std::string_view text() const noexcept { return {out_.data(), len_}; }
    std::size_t size() const noexcept { return len_; }
    // Makes room for a text of `total` bytes in all; the text is unchanged.
    void reserve(std::size_t total)
    {
        if (total > out_.size())
            resize_buffer(total);
    }
    std::string take()
    {
        out_.resize(len_);
        len_ = 0;
        return std::move(out_);
    }

private:
    struct Sink;

    void separate()
    {
        if (need_comma_)
            put(',');
    }
    void put(char c)
    {
        if (len_ == out_.size())
            grow(1);
        out_[len_++] = c;
    }
    void put(const char* data, std::size_t n)
    {
        if (out_.size() - len_ < n)
            grow(n);
        std::memcpy(out_.data() + len_, data, n);
        len_ += n;
    }
    void grow(std::size_t extra);
    void resize_buffer(std::size_t size);
    void put_string(std::string_view value);
    void put_i64(std::int64_t value);
    void put_u64(std::uint64_t value);

    std::string out_;
    std::size_t len_ = 0;
    bool need_comma_ = false;
};

} // namespace larkspin::wire
