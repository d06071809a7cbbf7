/*
 * Computes how a component type is laid out, both as bytes in linear memory (alignment, size) and
 * as a sequence of core values (flatten, flat_count). Both views recurse through the type tree and
 * share the helpers in layout for cases and discriminants. The functions keep no state, so a
 * result depends on the type alone. The pairs must stay in step: size places fields by the rule
 * that load and store walk, and flat_count gives the length that flatten produces.
 */
#include "core/wasm/component/abi_layout.hpp"

#include <algorithm>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::wasm::component {
namespace layout {

bool is_variant_like(TypeKind kind) noexcept
{
    return kind == TypeKind::Variant || kind == TypeKind::Enum || kind == TypeKind::Option || kind == TypeKind::Result;
}

// The position in the result is the discriminant: for an option 0 is none and 1 the element, for a
// result 0 is ok and 1 is err. The pointers refer into the type, which must outlive them.
std::vector<const ValType*> case_types(const ValType& type)
{
    switch (type.kind) {
    case TypeKind::Variant: {
        std::vector<const ValType*> out;
        for (const Field& f : type.fields)
            out.push_back(f.type.get());
        return out;
    }
    case TypeKind::Enum: return std::vector<const ValType*>(type.labels.size(), nullptr);
    case TypeKind::Option: return {nullptr, type.element.get()};
    case TypeKind::Result: return {type.ok.get(), type.err.get()};
    default: return {};
    }
}

// Must agree with case_types(type).size(); counting here avoids building the vector.
std::size_t case_count(const ValType& type) noexcept
{
    switch (type.kind) {
    case TypeKind::Variant: return type.fields.size();
    case TypeKind::Enum: return type.labels.size();
    case TypeKind::Option:
    case TypeKind::Result: return 2;
    default: return 0;
    }
}

// Discriminants run from 0 to cases - 1, so 256 cases still fit one byte (0 to 255) and 257 need
// two.
std::uint32_t discriminant_size(std::size_t cases) noexcept
{
    if (cases <= 0x100)
        return 1;
    if (cases <= 0x10000)
        return 2;
    return 4;
}

// Starts at 1, so a type whose cases carry no payload, such as an enum, puts no demand on the
// alignment beyond its discriminant.
std::uint32_t max_case_alignment(const ValType& type) noexcept
{
    std::uint32_t a = 1;
    for (const ValType* c : case_types(type)) {
        if (c)
            a = std::max(a, alignment(*c));
    }
    return a;
}

// Unlike a discriminant, each name takes a bit of its own: 8 names fit one byte, 9 need two, and
// 17 or more give 4.
std::uint32_t flags_size(std::size_t names) noexcept
{
    if (names <= 8)
        return 1;
    if (names <= 16)
        return 2;
    return 4;
}

}  // namespace layout

// Strings and lists align to 4 although they take 8 bytes, because they are stored as two 32-bit
// words, pointer and length. Aggregates take the strictest alignment among their parts, at least
// 1.
std::uint32_t alignment(const ValType& type) noexcept
{
    switch (type.kind) {
    case TypeKind::Bool:
    case TypeKind::S8:
    case TypeKind::U8: return 1;
    case TypeKind::S16:
    case TypeKind::U16: return 2;
    case TypeKind::S32:
    case TypeKind::U32:
    case TypeKind::F32:
    case TypeKind::Char:
    case TypeKind::String:
    case TypeKind::ErrorContext:
    case TypeKind::List:
    case TypeKind::Own:
    case TypeKind::Borrow: return 4;
    case TypeKind::S64:
    case TypeKind::U64:
    case TypeKind::F64: return 8;
    case TypeKind::FixedList: return alignment(*type.element);
    case TypeKind::Record:
    case TypeKind::Tuple: {
        std::uint32_t a = 1;
        for (const Field& f : type.fields)
            a = std::max(a, alignment(*f.type));
        return a;
    }
    case TypeKind::Flags: return layout::flags_size(type.labels.size());
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result:
        return std::max(layout::discriminant_size(layout::case_count(type)), layout::max_case_alignment(type));
    }
    return 1;
}

std::uint32_t size(const ValType& type) noexcept
{
    switch (type.kind) {
    case TypeKind::Bool:
    case TypeKind::S8:
    case TypeKind::U8: return 1;
    case TypeKind::S16:
    case TypeKind::U16: return 2;
    case TypeKind::S32:
    case TypeKind::U32:
    case TypeKind::F32:
    case TypeKind::Char:
    case TypeKind::ErrorContext:
    case TypeKind::Own:
    case TypeKind::Borrow: return 4;
    case TypeKind::S64:
    case TypeKind::U64:
    case TypeKind::F64:
    case TypeKind::String:
    case TypeKind::List: return 8;
    case TypeKind::FixedList: {
        // The product of two 32-bit numbers fits 64 bits, so it is clamped rather than wrapped:
        // 0x20000000 elements of 8 bytes come to 0x100000000 and are reported as 0xffffffff, not
        // 0.
        const std::uint64_t n = static_cast<std::uint64_t>(size(*type.element)) * type.length;
        return n > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(n);
    }
    case TypeKind::Record:
    case TypeKind::Tuple: {
        std::uint64_t s = 0;
        for (const Field& f : type.fields) {
            // Padding goes in before each field and again at the end, so that consecutive list
            // elements stay aligned. For fields u8, u32, u8 the offsets are 0, 4 and 8, the sum is
            // 9 and the size 12.
            s = layout::align_to(s, alignment(*f.type));
            s += size(*f.type);
        }
        s = layout::align_to(s, alignment(type));
        return s > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(s);
    }
    case TypeKind::Flags: return layout::flags_size(type.labels.size());
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: {
        std::uint64_t s = layout::discriminant_size(layout::case_count(type));
        // The payload starts at one offset for all cases, set by the strictest of them, and the
        // largest case sets the room. An option of u64 has a 1-byte discriminant, payload offset 8
        // and size 16.
        s = layout::align_to(s, layout::max_case_alignment(type));
        std::uint32_t largest = 0;
        for (const ValType* c : layout::case_types(type)) {
            if (c)
                largest = std::max(largest, size(*c));
        }
        s = layout::align_to(s + largest, alignment(type));
        return s > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(s);
    }
    }
    return 1;
}

namespace {

// Picks a core type that can carry the bits of either case in a shared slot: I32 and F32 meet in
// I32, and other unequal pairs widen to I64, F32 with F64 included.
CoreType join(CoreType a, CoreType b)
{
    if (a == b)
        return a;
    if ((a == CoreType::I32 && b == CoreType::F32) || (a == CoreType::F32 && b == CoreType::I32))
        return CoreType::I32;
    return CoreType::I64;
}

void flatten_into(const ValType& type, std::vector<CoreType>& out)
{
    switch (type.kind) {
    case TypeKind::S64:
    case TypeKind::U64: out.push_back(CoreType::I64); return;
    case TypeKind::F32: out.push_back(CoreType::F32); return;
    case TypeKind::F64: out.push_back(CoreType::F64); return;
    case TypeKind::String:
    case TypeKind::List: out.insert(out.end(), {CoreType::I32, CoreType::I32}); return;
    case TypeKind::FixedList:
        for (std::uint32_t i = 0; i < type.length; ++i)
            flatten_into(*type.element, out);
        return;
    case TypeKind::Record:
    case TypeKind::Tuple:
        for (const Field& f : type.fields)
            flatten_into(*f.type, out);
        return;
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: {
        // Cases overlap slot by slot instead of following each other. With an f32 case and a
        // string case, slot 0 joins F32 with I32 to I32 and slot 1 is the string's second I32;
        // with the discriminant in front the type flattens to three I32.
        std::vector<CoreType> joined;
        for (const ValType* c : layout::case_types(type)) {
            if (!c)
                continue;
            std::vector<CoreType> flat;
            flatten_into(*c, flat);
            for (std::size_t i = 0; i < flat.size(); ++i) {
                if (i < joined.size())
                    joined[i] = join(joined[i], flat[i]);
                else
                    joined.push_back(flat[i]);
            }
        }
        out.push_back(CoreType::I32);
        out.insert(out.end(), joined.begin(), joined.end());
        return;
    }
    default: out.push_back(CoreType::I32); return;
    }
}

}  // namespace

// Mirrors flatten_into without building a vector; a kind changed in one has to change in the
// other. A variant counts its discriminant plus the widest case, since the cases share slots.
std::size_t flat_count(const ValType& type) noexcept
{
    switch (type.kind) {
    case TypeKind::String:
    case TypeKind::List: return 2;
    case TypeKind::FixedList: return type.length * flat_count(*type.element);
    case TypeKind::Record:
    case TypeKind::Tuple: {
        std::size_t n = 0;
        for (const Field& f : type.fields)
            n += flat_count(*f.type);
        return n;
    }
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: {
        std::size_t widest = 0;
        for (const ValType* c : layout::case_types(type)) {
            if (c)
                widest = std::max(widest, flat_count(*c));
        }
        return 1 + widest;
    }
    default: return 1;
    }
}

std::size_t flat_count_params(const FuncType& type) noexcept
{
    std::size_t n = 0;
    for (const Field& p : type.params)
        n += flat_count(*p.type);
    return n;
}

std::vector<CoreType> flatten(const ValType& type)
{
    std::vector<CoreType> out;
    flatten_into(type, out);
    return out;
}

std::vector<CoreType> flatten_params(const FuncType& type)
{
    std::vector<CoreType> out;
    for (const Field& p : type.params)
        flatten_into(*p.type, out);
    return out;
}

// A function without a result gives an empty vector.
std::vector<CoreType> flatten_result(const FuncType& type)
{
    std::vector<CoreType> out;
    if (type.result)
        flatten_into(*type.result, out);
    return out;
}

}  // namespace larkspin::wasm::component
