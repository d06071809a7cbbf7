#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::wire {

// Arrays and objects nested this deep fail; the outermost value is the first level.
inline constexpr int max_nesting_depth = 128;

// A number of any form, as an untyped value keeps it: an integer (no fraction, no
// exponent) exactly when it fits int64 or, above that, uint64; anything else as a double.
struct AnyNumber {
    enum class Kind : std::uint8_t { Integer, Unsigned, Double };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
};

// Single-pass cursor over one JSON text, used by the generated record readers.
// It validates as it goes (UTF-8, escapes, number syntax, nesting) and builds no tree.
// Every operation returns false on failure after recording the first failure; the
// caller then unwinds without reading further. One reader per text, one thread.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) noexcept
        : base_(text.data()), pos_(text.data()), end_(text.data() + text.size())
    {
    }

    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // Cursor ---------------------------------------------------------------------

    void skip_ws() noexcept
    {
        while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t'))
            ++pos_;
    }
    // The next byte after white space, or -1 at the end of the text.
    int peek() noexcept
    {
        skip_ws();
        return pos_ == end_ ? -1 : static_cast<unsigned char>(*pos_);
    }
    const char* position() const noexcept { return pos_; }
    // Moves the cursor inside the same text (unions re-read values they buffered).
    void seek(const char* p) noexcept { pos_ = p; }
    // Unions re-read buffered members after leaving their object; they restore the
    // object's level around that so the nesting limit counts the same.
    void adjust_depth(int delta) noexcept { depth_ += delta; }
    // Untagged unions try several readings of one value; each attempt starts from the
    // same level, whatever a failed attempt left behind.
    int depth() const noexcept { return depth_; }
    void set_depth(int depth) noexcept { depth_ = depth; }

    // Scalars: each reads one whole value at the cursor (white space before it allowed)
    // and fails with "invalid type" when the value is of another JSON kind.

    bool read_bool(bool& out);
    bool read_string(std::string& out);
    // The string's text without copying when it holds no escape, else decoded into scratch.
    bool read_string_view(std::string_view& out, std::string& scratch);
    bool read_f64(double& out);
    bool read_f32(float& out);
    // A JSON integer (no fraction, no exponent) inside [min, max]; `type` names the
    // field's width in messages ("i64").
    bool read_signed(std::int64_t min, std::int64_t max, std::string_view type, std::int64_t& out);
    bool read_unsigned(std::uint64_t max, std::string_view type, std::uint64_t& out);
    // Any number; a double beyond the range of doubles fails as read_f64 does.
    bool read_number(AnyNumber& out);
    // Consumes the literal null; the caller has peeked 'n'.
    bool read_null();
    // Validates and passes over one value of any kind.
    bool skip_value();
    // Validates one value and returns its text, without surrounding white space.
    bool capture_value(std::string_view& out);

    // Containers: the caller peeks '{' or '[' and calls enter(), then walks the
    // members or elements; the closing bracket ends the walk and leaves the level.

    bool enter();
    // On a member: has = true, `key` is the unescaped name (in the text or in scratch)
    // and the cursor stands before the value. At '}': has = false.
    bool next_member(bool& first, bool& has, std::string_view& key, std::string& scratch);
    bool next_element(bool& first, bool& has);
    // Reads a key and its ':' with the cursor on the key's opening quote (used to walk
    // members a union buffered earlier).
    bool read_member_key(std::string_view& key, std::string& scratch);
    // Opening quote of the key that next_member or read_member_key read last.
    const char* key_position() const noexcept { return key_at_; }
    // Only white space may follow the value.
    bool finish();

    // Failures: each records the first failure only and returns false.

    bool fail_at(const char* at, std::string message, bool positioned = true);
    // "invalid type: <what stands at the cursor>, expected <expected>".
    bool fail_invalid_type(std::string_view expected);
    bool fail_missing_field(std::string_view key, const char* at);
    bool fail_duplicate_field(std::string_view key, const char* at);
    bool fail_unknown_variant(std::string_view got, const std::string_view* names, std::size_t count,
                              const char* at);
    bool fail_invalid_length(std::size_t length, std::string_view expected, const char* at);

    // A text cut out of a larger one (an element of a streamed array): failure
    // places count from `line` and `column` of the larger text, where it begins.
    void set_origin(std::size_t line, std::size_t column) noexcept
    {
        origin_line_ = line;
        origin_column_ = column;
    }

    bool failed() const noexcept { return failed_; }
    void clear_error() noexcept
    {
        failed_ = false;
        message_.clear();
    }
    // The failure message, followed by " at line L column C" when asked and when the
    // failure names a place.
    std::string error_message(bool with_position) const;

private:
    struct Number;
    template <bool Decode>
    bool scan_string(std::string_view& out, std::string* scratch);
    template <bool Decode>
    bool next_member_impl(bool& first, bool& has, std::string_view& key, std::string& scratch);
    bool scan_number(Number& n);
    template <class F>
    bool read_float(F& out, std::string_view type);
    bool literal(std::string_view word);
    std::string describe_number(const Number& n) const;
    bool fail_eof(std::string_view what) { return fail_at(end_, std::string(what)); }

    const char* base_;
    const char* pos_;
    const char* end_;
    const char* key_at_ = nullptr;
    int depth_ = 0;
    std::size_t origin_line_ = 1;
    std::size_t origin_column_ = 1;
    bool failed_ = false;
    bool positioned_ = true;
    const char* error_at_ = nullptr;
    std::string message_;
};

// "struct Name", "struct Name with 1 element", "struct variant U::V with 3 elements".
std::string struct_text(std::string_view kind, std::string_view name, std::string_view variant = {});
std::string struct_text_with_count(std::string_view kind, std::string_view name, std::string_view variant,
                                   std::size_t fields);

} // namespace larkspin::wire
