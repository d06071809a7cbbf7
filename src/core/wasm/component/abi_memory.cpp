// Values in linear memory: the load and store halves of the canonical ABI.
#include <bit>

#include "core/wasm/component/abi_access.hpp"
#include "core/wasm/component/abi_handles.hpp"
#include "core/wasm/component/abi_layout.hpp"
#include "core/wasm/component/abi_strings.hpp"

namespace larkspin::wasm::component {
namespace {

using access::trap;

// Host memory a lifted Value takes beyond its text, for the lift budget.
constexpr std::uint64_t kValueCost = sizeof(Value);

// Byte width of the scalar kinds. The default of 4 serves S32, U32, F32 and Char, so the function
// means nothing for strings, lists or aggregates.
std::uint32_t int_width(TypeKind kind)
{
    switch (kind) {
    case TypeKind::Bool:
    case TypeKind::S8:
    case TypeKind::U8: return 1;
    case TypeKind::S16:
    case TypeKind::U16: return 2;
    case TypeKind::S64:
    case TypeKind::U64:
    case TypeKind::F64: return 8;
    default: return 4;
    }
}

// Moves the value's top bit up to bit 63 and shifts back arithmetically. With bytes = 1 the shift
// is 56, and 0x80 becomes 0xffffffffffffff80. The early return covers 8 bytes, where there is
// nothing to extend.
std::uint64_t sign_extend(std::uint64_t v, std::uint32_t bytes)
{
    if (bytes >= 8)
        return v;
    const unsigned shift = 64 - 8 * bytes;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v << shift) >> shift);
}

bool is_signed(TypeKind kind)
{
    return kind == TypeKind::S8 || kind == TypeKind::S16 || kind == TypeKind::S32 || kind == TypeKind::S64;
}

// Unicode scalar values only: below 0x110000 and outside the surrogate range 0xD800 to 0xDFFF.
bool valid_char(std::uint64_t c) { return c < 0x110000 && !(c >= 0xD800 && c < 0xE000); }

// The host's value checked against an integer type's range.
tl::expected<std::uint64_t, AbiError> host_int(const Value& v, TypeKind kind)
{
    const std::uint32_t bytes = int_width(kind);
    // A bool is normalised, not range-checked: any nonzero bits are stored as 1.
    if (kind == TypeKind::Bool)
        return v.bits ? 1u : 0u;
    if (kind == TypeKind::Char) {
        if (!valid_char(v.bits))
            return trap("host value is not a valid char");
        return v.bits;
    }
    if (kind == TypeKind::F32 || kind == TypeKind::F64 || bytes == 8)
        return v.bits;
    const std::uint64_t mask = (std::uint64_t{1} << (8 * bytes)) - 1;
    // A signed host value must arrive sign-extended to 64 bits. For S8, -1 is all ones, its low
    // byte 0xff extends back to the same bits, and 0xff is returned; 200 is 0xc8, which extends to
    // a negative number, differs and traps. An unsigned value must have no bits above its width.
    const bool fits = is_signed(kind) ? sign_extend(v.bits & mask, bytes) == v.bits : (v.bits & ~mask) == 0;
    if (!fits)
        return trap("host value out of range for its integer type");
    return v.bits & mask;
}

tl::expected<Value, AbiError> load_list(AbiContext& cx, const ValType& element, std::uint32_t ptr, std::uint32_t length);

// Walks the fields with the same align-then-advance rule as size(), so a record of u8 and u32 is
// read at offsets 0 and 4. The items are charged to the lift budget before any room is reserved
// for them.
tl::expected<Value, AbiError> load_fields(AbiContext& cx, const std::vector<Field>& fields, std::uint32_t ptr)
{
    if (auto ok = access::charge(cx, fields.size() * kValueCost); !ok)
        return tl::unexpected(ok.error());
    Value out;
    out.items.reserve(fields.size());
    std::uint64_t offset = 0;
    for (const Field& f : fields) {
        offset = layout::align_to(offset, alignment(*f.type));
        auto v = load(cx, *f.type, static_cast<std::uint32_t>(ptr + offset));
        if (!v)
            return v;
        out.items.push_back(std::move(*v));
        offset += size(*f.type);
    }
    return out;
}

// The counterpart of load_fields and bound to the same offsets. The count is compared first
// because the loop indexes value.items by the type's fields.
tl::expected<void, AbiError> store_fields(AbiContext& cx, const Value& value, const std::vector<Field>& fields,
                                          std::uint32_t ptr)
{
    if (value.items.size() != fields.size())
        return trap("host value has " + std::to_string(value.items.size()) + " fields, its type " +
                    std::to_string(fields.size()));
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        offset = layout::align_to(offset, alignment(*fields[i].type));
        if (auto ok = store(cx, value.items[i], *fields[i].type, static_cast<std::uint32_t>(ptr + offset)); !ok)
            return ok;
        offset += size(*fields[i].type);
    }
    return {};
}

}  // namespace

namespace abi_detail {

// A list's elements stored in fresh memory: (pointer, length).
tl::expected<std::pair<std::uint32_t, std::uint32_t>, AbiError> store_list(AbiContext& cx, const Value& value,
                                                                          const ValType& element)
{
    const std::uint32_t elem_size = size(element);
    // A packed value keeps its elements as bytes in text and the others keep them in items, so the
    // count has to come from the matching member.
    const std::uint64_t count = value.packed ? value.text.size() : value.items.size();
    // The packed copy writes one byte per element, which is right only for the two 8-bit integer
    // types.
    if (value.packed && element.kind != TypeKind::U8 && element.kind != TypeKind::S8)
        return trap("host byte list used for a list of another type");
    const std::uint64_t bytes = count * elem_size;
    if (bytes > 0x7fffffffu)
        return trap("list too long");
    // The whole block is allocated before any element is stored, since storing a string or nested
    // list allocates again. Memory is reached through cx.memory.bytes at each write, so no host
    // pointer is held across those allocations.
    auto ptr = access::allocate(cx, 0, 0, alignment(element), static_cast<std::uint32_t>(bytes));
    if (!ptr)
        return tl::unexpected(ptr.error());
    if (value.packed) {
        for (std::uint64_t i = 0; i < count; ++i)
            cx.memory.bytes[*ptr + i] = static_cast<std::uint8_t>(value.text[i]);
    } else {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (auto ok = store(cx, value.items[i], element, static_cast<std::uint32_t>(*ptr + i * elem_size)); !ok)
                return tl::unexpected(ok.error());
        }
    }
    return std::pair{*ptr, static_cast<std::uint32_t>(count)};
}

tl::expected<Value, AbiError> load_list_at(AbiContext& cx, const ValType& element, std::uint32_t ptr,
                                           std::uint32_t length)
{
    const std::uint32_t elem_size = size(element);
    // Checks the full span once, with the product taken in 64 bits so that a large length cannot
    // wrap it to a small one.
    if (auto ok = access::check_range(cx, ptr, std::uint64_t{length} * elem_size, alignment(element)); !ok)
        return tl::unexpected(ok.error());
    // U8 lists come back packed, charged at one unit per byte instead of a whole Value per
    // element. S8 lists take the general path below.
    if (element.kind == TypeKind::U8) {
        if (auto ok = access::charge(cx, length); !ok)
            return tl::unexpected(ok.error());
        return Value::bytes(std::string(reinterpret_cast<const char*>(cx.memory.bytes.data() + ptr), length));
    }
    // The charge must precede the reserve, because the length comes from the component. An element
    // can have size 0, as an empty record does, and then the range check spans no bytes and says
    // nothing about the length.
    if (auto ok = access::charge(cx, std::uint64_t{length} * kValueCost); !ok)
        return tl::unexpected(ok.error());
    Value out;
    out.items.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        auto v = load(cx, element, ptr + i * elem_size);
        if (!v)
            return v;
        out.items.push_back(std::move(*v));
    }
    return out;
}

tl::expected<Value, AbiError> lift_char(std::uint64_t bits)
{
    if (!valid_char(bits))
        return trap("invalid char " + std::to_string(bits));
    return Value::character(static_cast<char32_t>(bits));
}

// Makes the file-local host_int reachable under abi_detail.
tl::expected<std::uint64_t, AbiError> checked_host_int(const Value& v, TypeKind kind) { return host_int(v, kind); }

// Brings raw bits into the form host_int accepts for the same kind. Bits above the width are
// dropped, not rejected: 0x1ff as U8 gives 0xff, and 0x80 as S8 gives -128 extended to 64 bits.
// Floats keep their bit pattern and are not converted to a number.
Value lifted_int(std::uint64_t bits, TypeKind kind)
{
    const std::uint32_t bytes = int_width(kind);
    if (kind == TypeKind::Bool)
        return Value::boolean(bits != 0);
    if (kind == TypeKind::F32 || kind == TypeKind::F64)
        return Value::unsigned_integer(kind == TypeKind::F32 ? (bits & 0xffffffffu) : bits);
    const std::uint64_t mask = bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    return Value::unsigned_integer(is_signed(kind) ? sign_extend(bits & mask, bytes) : bits & mask);
}

}  // namespace abi_detail

namespace {
// Serves both list kinds: a List passes the pointer and length read from memory, a FixedList its
// own address and the length from its type.
tl::expected<Value, AbiError> load_list(AbiContext& cx, const ValType& element, std::uint32_t ptr, std::uint32_t length)
{
    return abi_detail::load_list_at(cx, element, ptr, length);
}
}  // namespace

// Checks the value's own size and alignment first, and the reads below rely on that. It does not
// cover what a string or list points to, which strings::load and load_list_at check themselves.
// Aggregates recurse, and the first failure ends the load.
tl::expected<Value, AbiError> load(AbiContext& cx, const ValType& type, std::uint32_t ptr)
{
    if (auto ok = access::check_range(cx, ptr, size(type), alignment(type)); !ok)
        return tl::unexpected(ok.error());
    switch (type.kind) {
    case TypeKind::Char: return abi_detail::lift_char(access::read_le(cx, ptr, 4));
    case TypeKind::String:
        if (auto s = strings::load(cx, static_cast<std::uint32_t>(access::read_le(cx, ptr, 4)),
                                   static_cast<std::uint32_t>(access::read_le(cx, ptr + 4, 4))))
            return Value::string(std::move(*s));
        else
            return tl::unexpected(s.error());
    case TypeKind::List:
        return load_list(cx, *type.element, static_cast<std::uint32_t>(access::read_le(cx, ptr, 4)),
                         static_cast<std::uint32_t>(access::read_le(cx, ptr + 4, 4)));
    case TypeKind::FixedList: {
        auto list = load_list(cx, *type.element, ptr, type.length);
        // load_list_at returns U8 elements packed, but store takes a fixed list from items, so the
        // bytes are spread out here. The cast to uint8_t keeps a byte such as 0xff at 255 where
        // char is signed.
        if (list && list->packed) {
            Value out;
            for (char c : list->text)
                out.items.push_back(Value::unsigned_integer(static_cast<std::uint8_t>(c)));
            return out;
        }
        return list;
    }
    case TypeKind::Record:
    case TypeKind::Tuple: return load_fields(cx, type.fields, ptr);
    case TypeKind::Flags: {
        const std::uint32_t bytes = layout::flags_size(type.labels.size());
        // Bits without a label are ignored: with 3 labels the mask is 7, and a stored 0x0f reads
        // as 7. From 32 labels on, the whole word is kept.
        const std::uint64_t mask = type.labels.size() >= 32 ? 0xffffffffu : (std::uint64_t{1} << type.labels.size()) - 1;
        return Value::flags(static_cast<std::uint32_t>(access::read_le(cx, ptr, bytes) & mask));
    }
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: {
        const auto cases = layout::case_types(type);
        const std::uint32_t disc_size = layout::discriminant_size(cases.size());
        const std::uint64_t disc = access::read_le(cx, ptr, disc_size);
        // Must come before cases[disc], as the discriminant is whatever the component wrote.
        if (disc >= cases.size())
            return trap("invalid discriminant " + std::to_string(disc) + " for a type of " +
                        std::to_string(cases.size()) + " cases");
        Value out = Value::case_of(static_cast<std::uint32_t>(disc));
        if (const ValType* payload = cases[disc]) {
            // Same offset as in store and size(): an option of u32 has a 1-byte discriminant
            // aligned up to 4, so its payload sits at ptr + 4.
            const auto offset = layout::align_to(disc_size, layout::max_case_alignment(type));
            auto v = load(cx, *payload, static_cast<std::uint32_t>(ptr + offset));
            if (!v)
                return v;
            out.items.push_back(std::move(*v));
        }
        return out;
    }
    case TypeKind::Own:
    case TypeKind::Borrow:
        // Loading an own has a side effect: the handle leaves the table even if a later part of
        // the same aggregate fails to load.
        return handles::lift(cx, type, static_cast<std::uint32_t>(access::read_le(cx, ptr, 4)));
    case TypeKind::ErrorContext: return trap("error contexts are not supported");
    default: return abi_detail::lifted_int(access::read_le(cx, ptr, int_width(type.kind)), type.kind);
    }
}

// Mirrors load kind by kind. Parts are written as they are reached, so a failure partway leaves
// the earlier ones in memory.
tl::expected<void, AbiError> store(AbiContext& cx, const Value& value, const ValType& type, std::uint32_t ptr)
{
    if (auto ok = access::check_range(cx, ptr, size(type), alignment(type)); !ok)
        return ok;
    switch (type.kind) {
    case TypeKind::String: {
        // The text goes into its own allocation first; only when that succeeds is the pointer and
        // length pair written at ptr. Lists work the same way.
        auto s = strings::store(cx, value.text);
        if (!s)
            return tl::unexpected(s.error());
        access::write_le(cx, ptr, s->first, 4);
        access::write_le(cx, ptr + 4, s->second, 4);
        return {};
    }
    case TypeKind::List: {
        auto l = abi_detail::store_list(cx, value, *type.element);
        if (!l)
            return tl::unexpected(l.error());
        access::write_le(cx, ptr, l->first, 4);
        access::write_le(cx, ptr + 4, l->second, 4);
        return {};
    }
    case TypeKind::FixedList: {
        // Elements are stored in place at ptr with no allocation, so the host must supply exactly
        // type.length of them in items.
        if (value.items.size() != type.length)
            return trap("host list has the wrong length for its fixed-length type");
        const std::uint32_t elem_size = size(*type.element);
        for (std::uint32_t i = 0; i < type.length; ++i) {
            if (auto ok = store(cx, value.items[i], *type.element, ptr + i * elem_size); !ok)
                return ok;
        }
        return {};
    }
    case TypeKind::Record:
    case TypeKind::Tuple: return store_fields(cx, value, type.fields, ptr);
    case TypeKind::Flags: {
        // Stricter than load: with 3 labels a value of 8 leaves 1 after the shift and traps
        // instead of being masked. The size test comes first to keep the shift below 32.
        if (type.labels.size() < 32 && (value.bits >> type.labels.size()) != 0)
            return trap("host flags value sets an unknown flag");
        access::write_le(cx, ptr, value.bits, layout::flags_size(type.labels.size()));
        return {};
    }
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: {
        const auto cases = layout::case_types(type);
        if (value.bits >= cases.size())
            return trap("host value names case " + std::to_string(value.bits) + " of " + std::to_string(cases.size()));
        const ValType* payload = cases[value.bits];
        // A case with a payload needs exactly one item, and a case without one must not have
        // exactly one; items[0] below depends on this.
        if ((payload != nullptr) != (value.items.size() == 1))
            return trap("host value's payload does not match its case");
        const std::uint32_t disc_size = layout::discriminant_size(cases.size());
        access::write_le(cx, ptr, value.bits, disc_size);
        if (payload) {
            const auto offset = layout::align_to(disc_size, layout::max_case_alignment(type));
            return store(cx, value.items[0], *payload, static_cast<std::uint32_t>(ptr + offset));
        }
        return {};
    }
    case TypeKind::Own:
    case TypeKind::Borrow: {
        auto index = handles::lower(cx, type, value);
        if (!index)
            return tl::unexpected(index.error());
        access::write_le(cx, ptr, *index, 4);
        return {};
    }
    case TypeKind::ErrorContext: return trap("error contexts are not supported");
    default: {
        // The range check happens before the write, so a rejected scalar leaves memory untouched.
        auto bits = abi_detail::checked_host_int(value, type.kind);
        if (!bits)
            return tl::unexpected(bits.error());
        access::write_le(cx, ptr, *bits, int_width(type.kind));
        return {};
    }
    }
}

}  // namespace larkspin::wasm::component
