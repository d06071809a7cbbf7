#pragma once

// An untyped JSON value, for the few places whose input has no fixed shape (the bridge's
// built-in commands, events a page sends, outside documents read leniently) and for tests
// that inspect answers. Where the shape is known, a described record reads and writes it
// (describe.hpp); this type is for everything else.
//
//   auto v = wire::Value::parse(R"({"event":"x","payload":[1,2.5]})");
//   if (v && (*v)["event"].is_string()) ...      // a missing member reads as null
//   wire::Value::object({{"state", "playing"}, {"track_id", 7}}).dump();
//
// Parsing and writing go through JsonReader and JsonWriter, so a value reads with the
// same rules and failure messages as a record, and writes in the same compact form.

#include "core/wire/describe.hpp"
#include "core/wire/json_reader.hpp"
#include "core/wire/json_writer.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::wire {

// One JSON value: null, a boolean, a number (an integer kept exact as int64, or uint64
// above int64's range, else a double), a string, an array, or an object whose members
// keep their order. A plain value type: copies are deep; one thread at a time.
class Value {
public:
    using Array = std::vector<Value>;
    using Object = ObjectMap<Value>;
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Double, String, Array, Object };

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) : data_(b) {}
    template <class I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    Value(I i)
    {
        if constexpr (std::is_signed_v<I>)
            data_ = static_cast<std::int64_t>(i);
        else if (static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            data_ = static_cast<std::int64_t>(i);
        else
            data_ = static_cast<std::uint64_t>(i);
    }
    Value(double d) : data_(d) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    // Braces could mean an array or an object (or a string built from two pointers):
    // array() and object() say which.
    Value(std::initializer_list<Value>) = delete;

    static Value array(std::initializer_list<Value> elements = {}) { return Value(Array(elements)); }
    // Members in the order given; a repeated key keeps its first place and last value.
    static Value object(std::initializer_list<std::pair<std::string, Value>> members = {});

    // Reads one whole JSON text; the failure message is JsonReader's, with its place
    // (" at line L column C").
    static tl::expected<Value, std::string> parse(std::string_view text);
    // The compact JSON text (JsonWriter's form: invalid UTF-8 becomes U+FFFD, non-finite
    // numbers null).
    std::string dump() const;

    // The codec's hooks (codec.hpp), so a Value can be a record's field or a list's element.
    void write_json(JsonWriter& w) const;
    static bool read_json(JsonReader& r, Value& out);

    // Inspecting ------------------------------------------------------------------------

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    // An integer read or built exactly (int64 or uint64).
    bool is_integer() const noexcept { return kind() == Kind::Integer || kind() == Kind::Unsigned; }
    bool is_number() const noexcept { return is_integer() || kind() == Kind::Double; }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }

    // The value as that kind, or null when it is of another kind.
    const bool* if_bool() const noexcept { return std::get_if<bool>(&data_); }
    // An integer that fits int64 (a larger unsigned one has no int64 form).
    const std::int64_t* if_int() const noexcept { return std::get_if<std::int64_t>(&data_); }
    const std::string* if_string() const noexcept { return std::get_if<std::string>(&data_); }
    const Array* if_array() const noexcept { return std::get_if<Array>(&data_); }
    const Object* if_object() const noexcept { return std::get_if<Object>(&data_); }
    Array* if_array() noexcept { return std::get_if<Array>(&data_); }
    Object* if_object() noexcept { return std::get_if<Object>(&data_); }
    // Any number as a double (large integers rounded); none for other kinds.
    std::optional<double> number() const noexcept;

    // An object's member, or null when absent or when this is not an object.
    const Value* find(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    // The member or element, or a null value when there is none, so lookups chain.
    const Value& operator[](std::string_view key) const noexcept;
    const Value& operator[](const char* key) const noexcept { return (*this)[std::string_view(key)]; }
    template <class I>
        requires(std::integral<I> && !std::same_as<I, bool>)
    const Value& operator[](I index) const noexcept
    {
        return element(static_cast<std::size_t>(index));
    }
    // An array's elements or an object's members (an empty list for other kinds). Not on
    // a temporary: a loop over it would outlive the value.
    const Array& elements() const& noexcept;
    const Object& members() const& noexcept;
    void elements() const&& = delete;
    void members() const&& = delete;
    // Elements of an array or members of an object; 0 for other kinds.
    std::size_t size() const noexcept;

    // Building --------------------------------------------------------------------------

    // Sets an object's member (replacing an existing one in place); a value of another
    // kind (null, usually) becomes an empty object first. Returns the member.
    Value& set(std::string key, Value value);
    // Appends to an array; a value of another kind becomes an empty array first.
    // Returns the element.
    Value& push_back(Value value);

    // Equal JSON values: objects compare as sets of members (order aside), numbers by
    // their value whatever their kind (1 == 1.0).
    friend bool operator==(const Value& a, const Value& b) noexcept;

private:
    const Value& element(std::size_t index) const noexcept;

    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data_;
};

// The compact text, for test failure messages and logs.
std::ostream& operator<<(std::ostream& out, const Value& value);

// Whether Value::parse would read `text`, checked without building anything.
bool is_json(std::string_view text);
// Why Value::parse would refuse `text`: the reader's failure text with its line
// and column, which quotes nothing of `text`; none when it would read it.
std::optional<std::string> json_refusal(std::string_view text);

} // namespace larkspin::wire
