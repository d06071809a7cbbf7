// Values as core values: the flat half of the canonical ABI, and the function
// boundary built on it.
#include "core/wasm/component/abi_access.hpp"
#include "core/wasm/component/abi_handles.hpp"
#include "core/wasm/component/abi_layout.hpp"
#include "core/wasm/component/abi_strings.hpp"

namespace larkspin::wasm::component {
namespace {

// Whether the core type is 32 bits wide, so that only the low half of a CoreValue's bits counts.
bool narrow(CoreType t) { return t == CoreType::I32 || t == CoreType::F32; }

// A case's core value widened into the slot type of the joined variant, and back.
CoreValue coerce(CoreValue v, CoreType to) { return CoreValue{to, narrow(to) ? (v.bits & 0xffffffffu) : v.bits}; }

// The default takes in bool, char and all integers of 32 bits or fewer, which travel as i32.
CoreType flat_int_type(TypeKind kind)
{
    switch (kind) {
    case TypeKind::S64:
    case TypeKind::U64: return CoreType::I64;
    case TypeKind::F32: return CoreType::F32;
    case TypeKind::F64: return CoreType::F64;
    default: return CoreType::I32;
    }
}

// Signed types that are carried in an i32 and need their sign spread over all 32 bits.
bool signed_narrow(TypeKind kind) { return kind == TypeKind::S8 || kind == TypeKind::S16 || kind == TypeKind::S32; }

// Takes the next core value and moves pos past it. On a missing value or a type mismatch pos stays
// where it was.
tl::expected<CoreValue, AbiError> next(std::span<const CoreValue> flat, std::size_t& pos, CoreType type)
{
    if (pos >= flat.size())
        return access::trap("too few core values for the type");
    if (flat[pos].type != type)
        return access::trap("core value of the wrong type");
    return flat[pos++];
}

// The parameters as one tuple type, for calls whose arguments travel in memory. Lowering and
// lifting both build it here, so they agree on the layout.
ValTypeRef params_tuple(const FuncType& type)
{
    auto t = std::make_shared<ValType>();
    t->kind = TypeKind::Tuple;
    t->fields = type.params;
    seal(*t);
    return t;
}

// Pushes the case index, then the payload fitted to the slots shared by all cases. With joined
// types i32, i64, i32 and a case holding one f32, the output is the index, the f32's bits as an
// i64, and a zero i32.
tl::expected<void, AbiError> lower_variant(AbiContext& cx, const Value& value, const ValType& type,
                                           CoreValues& out)
{
    const auto cases = layout::case_types(type);
    if (value.bits >= cases.size())
        return access::trap("host value names case " + std::to_string(value.bits) + " of " +
                            std::to_string(cases.size()));
    const ValType* payload = cases[value.bits];
    // A case with a payload needs exactly one item, so items[0] below exists.
    if ((payload != nullptr) != (value.items.size() == 1))
        return access::trap("host value's payload does not match its case");
    const std::vector<CoreType> joined = flatten(type);
    out.push_back(CoreValue::i32(static_cast<std::uint32_t>(value.bits)));
    // The payload is lowered into a list of its own, because its core types may differ from the
    // joined slots and must be coerced before they reach out.
    CoreValues case_flat;
    if (payload) {
        if (auto ok = lower_flat(cx, value.items[0], *payload, case_flat); !ok)
            return ok;
    }
    // joined[0] is the discriminant, so slot i takes payload value i - 1. Slots beyond this case's
    // payload are filled with zero, since the number of core values must be the same for every
    // case.
    for (std::size_t i = 1; i < joined.size(); ++i)
        out.push_back(i - 1 < case_flat.size() ? coerce(case_flat[i - 1], joined[i]) : CoreValue{joined[i], 0});
    return {};
}

// Reverses lower_variant: reads the discriminant, turns the joined slots back into the case's own
// core types and lifts the payload from those.
tl::expected<Value, AbiError> lift_variant(AbiContext& cx, const ValType& type, std::span<const CoreValue> flat,
                                           std::size_t& pos)
{
    const auto cases = layout::case_types(type);
    const std::vector<CoreType> joined = flatten(type);
    auto disc = next(flat, pos, CoreType::I32);
    if (!disc)
        return tl::unexpected(disc.error());
    // Checks for the slots of the widest case, not just the chosen one. This also keeps flat[pos +
    // i] below in range. The discriminant has already been consumed, hence the - 1.
    if (pos + joined.size() - 1 > flat.size())
        return access::trap("too few core values for the type");
    if (disc->bits >= cases.size())
        return access::trap("invalid discriminant " + std::to_string(disc->bits) + " for a type of " +
                            std::to_string(cases.size()) + " cases");
    Value out = Value::case_of(static_cast<std::uint32_t>(disc->bits));
    if (const ValType* payload = cases[disc->bits]) {
        const std::vector<CoreType> want = flatten(*payload);
        CoreValues narrowed;
        for (std::size_t i = 0; i < want.size(); ++i) {
            // The incoming value has the joined type, not the payload's own: an f32 sharing a slot
            // with an i64 arrives as an i64 and is cut back to its low 32 bits by coerce.
            if (flat[pos + i].type != joined[i + 1])
                return access::trap("core value of the wrong type");
            narrowed.push_back(coerce(flat[pos + i], want[i]));
        }
        // The payload is read from narrowed, which starts at zero, so it needs a separate cursor
        // from pos.
        std::size_t inner = 0;
        auto v = lift_flat(cx, *payload, narrowed, inner);
        if (!v)
            return v;
        out.items.push_back(std::move(*v));
    }
    // Skips the whole payload area, padding included. With four joined types pos moves by three
    // even when this case used one slot or none, so the next field starts in the right place.
    pos += joined.size() - 1;
    return out;
}

}  // namespace

// Appends the core values of one host value to out, recursing into nested types in order. After an
// error out may hold part of the value, so callers must give it up. Strings and lists put their
// contents in guest memory and add only a pointer and a length.
tl::expected<void, AbiError> lower_flat(AbiContext& cx, const Value& value, const ValType& type, CoreValues& out)
{
    switch (type.kind) {
    case TypeKind::String: {
        auto s = strings::store(cx, value.text);
        if (!s)
            return tl::unexpected(s.error());
        // Pointer first, then length: lift_flat reads them in this order.
        out.push_back(CoreValue::i32(s->first));
        out.push_back(CoreValue::i32(s->second));
        return {};
    }
    case TypeKind::List: {
        auto l = abi_detail::store_list(cx, value, *type.element);
        if (!l)
            return tl::unexpected(l.error());
        out.push_back(CoreValue::i32(l->first));
        out.push_back(CoreValue::i32(l->second));
        return {};
    }
    // The length is part of the type, so the elements go inline with no pointer or count. A wrong
    // number of them would shift every value that follows.
    case TypeKind::FixedList:
        if (value.items.size() != type.length)
            return access::trap("host list has the wrong length for its fixed-length type");
        for (const Value& v : value.items) {
            if (auto ok = lower_flat(cx, v, *type.element, out); !ok)
                return ok;
        }
        return {};
    case TypeKind::Record:
    case TypeKind::Tuple:
        if (value.items.size() != type.fields.size())
            return access::trap("host value has " + std::to_string(value.items.size()) + " fields, its type " +
                                std::to_string(type.fields.size()));
        for (std::size_t i = 0; i < type.fields.size(); ++i) {
            if (auto ok = lower_flat(cx, value.items[i], *type.fields[i].type, out); !ok)
                return ok;
        }
        return {};
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: return lower_variant(cx, value, type, out);
    case TypeKind::Flags:
        // Any bit above the last label is refused: with 3 labels, bits 0b1000 shifted right by 3
        // leave 1. With 32 labels every bit of the i32 names a flag, so there is nothing to check.
        if (type.labels.size() < 32 && (value.bits >> type.labels.size()) != 0)
            return access::trap("host flags value sets an unknown flag");
        out.push_back(CoreValue::i32(static_cast<std::uint32_t>(value.bits)));
        return {};
    case TypeKind::Own:
    case TypeKind::Borrow: {
        auto index = handles::lower(cx, type, value);
        if (!index)
            return tl::unexpected(index.error());
        out.push_back(CoreValue::i32(*index));
        return {};
    }
    case TypeKind::ErrorContext: return access::trap("error contexts are not supported");
    default: {
        auto bits = abi_detail::checked_host_int(value, type.kind);
        if (!bits)
            return tl::unexpected(bits.error());
        const CoreType core = flat_int_type(type.kind);
        // The checked bits are masked to the type's own width, which suits memory but not an i32.
        // An S8 of -1 would be 0xff there and read as 255, so signed types take the low 32 bits of
        // the host value, 0xffffffff.
        const std::uint64_t flat_bits = signed_narrow(type.kind) ? (value.bits & 0xffffffffu) : *bits;
        out.push_back(CoreValue{core, flat_bits});
        return {};
    }
    }
}

// Builds one host value from core values, taking them in the order lower_flat pushes them. pos is
// shared by the whole recursion: each nested value starts where the one before it ended, and the
// outermost caller compares it with the total to find leftovers.
tl::expected<Value, AbiError> lift_flat(AbiContext& cx, const ValType& type, std::span<const CoreValue> flat,
                                        std::size_t& pos)
{
    switch (type.kind) {
    case TypeKind::String:
    case TypeKind::List: {
        auto ptr = next(flat, pos, CoreType::I32);
        if (!ptr)
            return tl::unexpected(ptr.error());
        auto length = next(flat, pos, CoreType::I32);
        if (!length)
            return tl::unexpected(length.error());
        // Strings and lists have the same flat form, so they part only here, once pointer and
        // length are read.
        if (type.kind == TypeKind::List)
            return abi_detail::load_list_at(cx, *type.element, static_cast<std::uint32_t>(ptr->bits),
                                            static_cast<std::uint32_t>(length->bits));
        auto s = strings::load(cx, static_cast<std::uint32_t>(ptr->bits), static_cast<std::uint32_t>(length->bits));
        if (!s)
            return tl::unexpected(s.error());
        return Value::string(std::move(*s));
    }
    case TypeKind::FixedList:
    case TypeKind::Record:
    case TypeKind::Tuple: {
        const std::size_t n = type.kind == TypeKind::FixedList ? type.length : type.fields.size();
        // Charged before any element is lifted, so a long fixed-length list in the type runs into
        // the budget before the host's vector grows.
        if (auto ok = access::charge(cx, n * sizeof(Value)); !ok)
            return tl::unexpected(ok.error());
        Value out;
        for (std::size_t i = 0; i < n; ++i) {
            const ValType& t = type.kind == TypeKind::FixedList ? *type.element : *type.fields[i].type;
            auto v = lift_flat(cx, t, flat, pos);
            if (!v)
                return v;
            out.items.push_back(std::move(*v));
        }
        return out;
    }
    case TypeKind::Variant:
    case TypeKind::Enum:
    case TypeKind::Option:
    case TypeKind::Result: return lift_variant(cx, type, flat, pos);
    case TypeKind::Flags: {
        auto v = next(flat, pos, CoreType::I32);
        if (!v)
            return tl::unexpected(v.error());
        // Bits without a label are dropped here, not refused as in lower_flat: 3 labels give the
        // mask 0b111. The case of 32 or more is separate to keep the mask within the i32.
        const std::uint64_t mask = type.labels.size() >= 32 ? 0xffffffffu : (std::uint64_t{1} << type.labels.size()) - 1;
        return Value::flags(static_cast<std::uint32_t>(v->bits & mask));
    }
    case TypeKind::Own:
    case TypeKind::Borrow: {
        auto v = next(flat, pos, CoreType::I32);
        if (!v)
            return tl::unexpected(v.error());
        return handles::lift(cx, type, static_cast<std::uint32_t>(v->bits));
    }
    // Kept apart from the default branch because lift_char can refuse a value, while lifted_int
    // returns a plain Value with no way to fail.
    case TypeKind::Char: {
        auto v = next(flat, pos, CoreType::I32);
        if (!v)
            return tl::unexpected(v.error());
        return abi_detail::lift_char(v->bits);
    }
    case TypeKind::ErrorContext: return access::trap("error contexts are not supported");
    default: {
        auto v = next(flat, pos, flat_int_type(type.kind));
        if (!v)
            return tl::unexpected(v.error());
        return abi_detail::lifted_int(v->bits, type.kind);
    }
    }
}

// Prepares the core arguments for calling into the component. They are passed flat up to
// kMaxFlatParams core values. Beyond that all of them go into guest memory as one tuple, and the
// single core argument is its address.
tl::expected<CoreValues, AbiError> lower_call_arguments(AbiContext& cx, const FuncType& type,
                                                        std::span<const Value> args)
{
    if (args.size() != type.params.size())
        return access::trap("function takes " + std::to_string(type.params.size()) + " arguments, given " +
                            std::to_string(args.size()));
    CoreValues out;
    const std::size_t flat = flat_count_params(type);
    if (flat > kMaxFlatParams) {
        const ValTypeRef tuple = params_tuple(type);
        // An old pointer and size of zero ask realloc for a new block. It must come before store,
        // which needs the address to write to.
        auto ptr = access::allocate(cx, 0, 0, alignment(*tuple), size(*tuple));
        if (!ptr)
            return tl::unexpected(ptr.error());
        if (auto ok = store(cx, Value::tuple({args.begin(), args.end()}), *tuple, *ptr); !ok)
            return tl::unexpected(ok.error());
        out.push_back(CoreValue::i32(*ptr));
        return out;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (auto ok = lower_flat(cx, args[i], *type.params[i].type, out); !ok)
            return tl::unexpected(ok.error());
    }
    return out;
}

// Reads what a component function returned. out is cleared first, so it stays empty after an error
// as well as for a function without a result.
tl::expected<void, AbiError> lift_call_result(AbiContext& cx, const FuncType& type,
                                              std::span<const CoreValue> results, std::optional<Value>& out)
{
    out.reset();
    if (!type.result) {
        if (!results.empty())
            return access::trap("function without a result answered core values");
        return {};
    }
    std::size_t pos = 0;
    // A result too wide for kMaxFlatResults is left in guest memory, and the one core value
    // returned is its address.
    if (flat_count(*type.result) > kMaxFlatResults) {
        auto ptr = next(results, pos, CoreType::I32);
        if (!ptr)
            return tl::unexpected(ptr.error());
        if (results.size() != 1)
            return access::trap("too many core values for the type");
        auto v = load(cx, *type.result, static_cast<std::uint32_t>(ptr->bits));
        if (!v)
            return tl::unexpected(v.error());
        out.emplace(std::move(*v));
        return {};
    }
    auto v = lift_flat(cx, *type.result, results, pos);
    if (!v)
        return tl::unexpected(v.error());
    // lift_flat stops once the type is satisfied, so surplus core values are noticed only by
    // comparing pos with the total.
    if (pos != results.size())
        return access::trap("too many core values for the type");
    out.emplace(std::move(*v));
    return {};
}

// Lifts the arguments of a call from the component to a host function, the reverse of
// lower_call_arguments.
tl::expected<std::vector<Value>, AbiError> lift_import_arguments(AbiContext& cx, const FuncType& type,
                                                                 std::span<const CoreValue> args)
{
    // For a wide result the caller adds the address of a return area as its last argument. It is
    // no parameter and must be cut off before the final count: with two i32 parameters three
    // values arrive and two are lifted. lower_import_result picks up the third.
    const bool spilled_result = type.result && flat_count(*type.result) > kMaxFlatResults;
    if (spilled_result) {
        if (args.empty())
            return access::trap("too few core values for the type");
        args = args.first(args.size() - 1);
    }
    std::size_t pos = 0;
    std::vector<Value> out;
    if (flat_count_params(type) > kMaxFlatParams) {
        auto ptr = next(args, pos, CoreType::I32);
        if (!ptr)
            return tl::unexpected(ptr.error());
        auto tuple = load(cx, *params_tuple(type), static_cast<std::uint32_t>(ptr->bits));
        if (!tuple)
            return tl::unexpected(tuple.error());
        // The tuple's items are the parameters in order, so both branches give one Value for each
        // parameter.
        out = std::move(tuple->items);
    } else {
        for (const Field& p : type.params) {
            auto v = lift_flat(cx, *p.type, args, pos);
            if (!v)
                return tl::unexpected(v.error());
            out.push_back(std::move(*v));
        }
    }
    if (pos != args.size())
        return access::trap("too many core values for the type");
    return out;
}

// Hands a host function's result back to the component. args must be the full core argument list
// of the same call, with the return area still at its end, not the shortened view used inside
// lift_import_arguments.
tl::expected<CoreValues, AbiError> lower_import_result(AbiContext& cx, const FuncType& type,
                                                       const std::optional<Value>& result,
                                                       std::span<const CoreValue> args)
{
    CoreValues out;
    if (!type.result)
        return out;
    if (!result)
        return access::trap("host function answered no value");
    // The test matches the one in lift_import_arguments, and the two must stay alike, or the
    // return address would be taken for a parameter.
    if (flat_count(*type.result) > kMaxFlatResults) {
        if (args.empty() || args.back().type != CoreType::I32)
            return access::trap("no return area for the result");
        if (auto ok = store(cx, *result, *type.result, static_cast<std::uint32_t>(args.back().bits)); !ok)
            return tl::unexpected(ok.error());
        // The result is now in guest memory, so no core values are returned.
        return out;
    }
    if (auto ok = lower_flat(cx, *result, *type.result, out); !ok)
        return tl::unexpected(ok.error());
    return out;
}

}  // namespace larkspin::wasm::component
