/*
 * Implements the untyped JSON value over the codec's readers and writers. Parsing comes to
 * read_json, which picks a kind from the next character and lets the codec call back for nested
 * values; write_json mirrors this for output. Lookups on a wrong kind or a missing member give
 * shared null or empty objects, while set() and push_back() convert the value they are called on.
 * json_refusal() walks a text by similar branching without keeping a result.
 */
#include "core/wire/value.hpp"

#include "core/wire/codec.hpp"

#include <ostream>
#include <type_traits>

namespace larkspin::wire {

namespace {

const Value& null_value() noexcept
{
    // Function-local static, so the reference handed out by a failed lookup outlives the call and
    // a chain such as v["a"]["b"] can go on from it.
    static const Value null;
    return null;
}

// What read_json accepts, without building: numbers are converted (one beyond the range
// of doubles fails), everything else is skipped.
bool check_value(JsonReader& r)
{
    const int c = r.peek();
    // Arrays and objects are walked rather than skipped whole, so that numbers nested in them are
    // converted too.
    if (c == '[')
        return detail::read_array_elements(r, [&] { return check_value(r); });
    if (c == '{')
        return detail::read_object_members(r, [&](std::string_view) { return check_value(r); });
    if (c == '-' || (c >= '0' && c <= '9')) {
        AnyNumber ignored;
        return r.read_number(ignored);
    }
    return r.skip_value();
}

bool same_members(const Value::Object& a, const Value::Object& b) noexcept
{
    // With equal sizes and no repeated keys, finding every member of a in b is enough: b cannot
    // hold an extra one.
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (other == nullptr || !(*other == value))
            return false;
    }
    return true;
}

} // namespace

Value Value::object(std::initializer_list<std::pair<std::string, Value>> members)
{
    Object object;
    for (const auto& [key, value] : members)
        object.insert_or_assign(key, value);
    return Value(std::move(object));
}

tl::expected<Value, std::string> Value::parse(std::string_view text) { return from_json<Value>(text); }

std::string Value::dump() const { return to_json(*this); }

void Value::write_json(JsonWriter& w) const
{
    // Arrays and objects go through the codec's own list and map writers (a long list
    // sizes the text from its first elements); each element comes back here.
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
                w.null();
            else
                write(w, held);
        },
        data_);
}

bool Value::read_json(JsonReader& r, Value& out)
{
    // Each kind through the codec's own reader for it (an object keeps the first place
    // and the last value of a repeated key); elements and members come back here.
    const auto read_as = [&]<class T>(T held) {
        // The argument passed in serves to select the type to read. out is assigned after the
        // whole read succeeds, so a string or list that breaks off leaves it untouched.
        if (!read_value(r, held))
            return false;
        out = std::move(held);
        return true;
    };
    const int c = r.peek();
    if (c == '-' || (c >= '0' && c <= '9')) {
        AnyNumber n;
        if (!r.read_number(n))
            return false;
        switch (n.kind) {
        case AnyNumber::Kind::Integer: out = n.integer; break;
        case AnyNumber::Kind::Unsigned: out = n.unsigned_integer; break;
        case AnyNumber::Kind::Double: out = n.floating; break;
        }
        return true;
    }
    switch (c) {
    case 'n':
        out = nullptr;
        return r.read_null();
    case 't':
    case 'f': return read_as(false);
    case '"': return read_as(std::string());
    case '[': return read_as(Array());
    case '{': return read_as(Object());
    default:
        // Not the start of any value: skipping reports it as the reader words it.
        return r.skip_value();
    }
}

std::optional<double> Value::number() const noexcept
{
    switch (kind()) {
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::Unsigned: return static_cast<double>(std::get<std::uint64_t>(data_));
    case Kind::Double: return std::get<double>(data_);
    default: return std::nullopt;
    }
}

const Value* Value::find(std::string_view key) const noexcept
{
    const Object* object = if_object();
    return object == nullptr ? nullptr : object->find(key);
}

const Value& Value::operator[](std::string_view key) const noexcept
{
    // An absent member and one holding null look alike here; find() tells them apart.
    const Value* member = find(key);
    return member == nullptr ? null_value() : *member;
}

const Value& Value::element(std::size_t index) const noexcept
{
    const Array* array = if_array();
    // A negative index arrives converted to std::size_t, so -1 becomes the largest value of that
    // type, fails the bounds test and gives null.
    return array == nullptr || index >= array->size() ? null_value() : (*array)[index];
}

const Value::Array& Value::elements() const& noexcept
{
    static const Array none;
    const Array* array = if_array();
    return array == nullptr ? none : *array;
}

const Value::Object& Value::members() const& noexcept
{
    static const Object none;
    const Object* object = if_object();
    return object == nullptr ? none : *object;
}

std::size_t Value::size() const noexcept
{
    if (const Array* array = if_array())
        return array->size();
    if (const Object* object = if_object())
        return object->size();
    return 0;
}

Value& Value::set(std::string key, Value value)
{
    // Earlier content of another kind is dropped here. The new member is a by-value parameter, so
    // it survives even when copied from this same object.
    if (!is_object())
        data_ = Object{};
    return std::get<Object>(data_).insert_or_assign(std::move(key), std::move(value));
}

Value& Value::push_back(Value value)
{
    if (!is_array())
        data_ = Array{};
    // The reference returned holds until the array next grows, since a vector may then move its
    // elements.
    return std::get<Array>(data_).emplace_back(std::move(value));
}

bool operator==(const Value& a, const Value& b) noexcept
{
    if (a.is_number() && b.is_number()) {
        // The integer constructor stores an unsigned number as uint64 only above
        // 9223372036854775807, so equal integers share an alternative and comparing the variants
        // is exact.
        if (a.is_integer() && b.is_integer())
            return a.data_ == b.data_;
        return *a.number() == *b.number();
    }
    // Equal kinds are what make the pointers dereferenced below non-null.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Array: return *a.if_array() == *b.if_array();
    case Value::Kind::Object: return same_members(*a.if_object(), *b.if_object());
    default: return a.data_ == b.data_;
    }
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << value.dump(); }

std::optional<std::string> json_refusal(std::string_view text)
{
    JsonReader r(text);
    if (check_value(r) && r.finish())
        return std::nullopt;
    return r.error_message(true);
}

bool is_json(std::string_view text) { return !json_refusal(text); }

} // namespace larkspin::wire
