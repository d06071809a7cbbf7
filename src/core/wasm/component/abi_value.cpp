/*
 * Builds Values and compares them. Scalars, case indexes, flags and handles land in `bits`,
 * strings and packed bytes in `text`, and elements or a case's payload in `items`; fields that a
 * kind does not use stay empty or zero. The kind itself is not stored, so a record and a list with
 * equal elements compare equal.
 */
#include "core/wasm/component/abi_value.hpp"

#include <bit>

namespace larkspin::wasm::component {

Value Value::boolean(bool b) { return Value{b ? 1u : 0u, {}, {}, false}; }
Value Value::integer(std::int64_t v) { return Value{static_cast<std::uint64_t>(v), {}, {}, false}; }
Value Value::unsigned_integer(std::uint64_t v) { return Value{v, {}, {}, false}; }
// The pattern sits in the low 32 bits with zeros above, so 1.0f gives 0x3f800000; as_f32() reads
// only that half.
Value Value::f32(float v) { return Value{std::bit_cast<std::uint32_t>(v), {}, {}, false}; }
Value Value::f64(double v) { return Value{std::bit_cast<std::uint64_t>(v), {}, {}, false}; }
Value Value::character(char32_t c) { return Value{c, {}, {}, false}; }
Value Value::string(std::string s) { return Value{0, std::move(s), {}, false}; }
Value Value::bytes(std::string b) { return Value{0, std::move(b), {}, true}; }
Value Value::list(std::vector<Value> elements) { return Value{0, {}, std::move(elements), false}; }
Value Value::record(std::vector<Value> fields) { return list(std::move(fields)); }
Value Value::tuple(std::vector<Value> elements) { return list(std::move(elements)); }

Value Value::case_of(std::uint32_t index, std::optional<Value> payload)
{
    Value v{index, {}, {}, false};
    if (payload)
        v.items.push_back(std::move(*payload));
    return v;
}

Value Value::none() { return case_of(0); }
Value Value::some(Value v) { return case_of(1, std::move(v)); }
Value Value::ok(std::optional<Value> v) { return case_of(0, std::move(v)); }
Value Value::err(std::optional<Value> v) { return case_of(1, std::move(v)); }
Value Value::enum_case(std::uint32_t index) { return case_of(index); }
Value Value::flags(std::uint32_t bits) { return Value{bits, {}, {}, false}; }
Value Value::handle(std::uint32_t rep) { return Value{rep, {}, {}, false}; }

float Value::as_f32() const noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(bits)); }
double Value::as_f64() const noexcept { return std::bit_cast<double>(bits); }

// Floats compare by bit pattern: a NaN equals the same NaN, while 0.0 and -0.0 differ. Comparing
// `items` recurses into nested values.
bool operator==(const Value& a, const Value& b) noexcept
{
    return a.bits == b.bits && a.text == b.text && a.packed == b.packed && a.items == b.items;
}

}  // namespace larkspin::wasm::component
